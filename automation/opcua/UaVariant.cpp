/*
 * Builds OPC UA variants and compares them by content. The scalar constructor takes the type from
 * the held alternative and refuses a lone Variant. array() checks every element's type and, for a
 * matrix, that the dimensions multiply to the element count, then fills the private fields
 * directly. Equality compares the type, the array flag, the dimensions, the scalar and every
 * element, following shared pointers to what they point at. DiagnosticInfo's equality lives here
 * as well because it uses the same pointer-following comparison for its inner diagnostic.
 */
#include "automation/opcua/UaVariant.h"

#include "automation/opcua/DataValue.h"
#include "automation/opcua/DiagnosticInfo.h"
#include "automation/opcua/UaError.h"

namespace tagwell::opcua {

namespace {

// Shared pointers compare by the values they point to.
template <class T>
bool samePointee(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b)
{
    // When either pointer is null they match only if both are null, so a null pointer is never
    // dereferenced.
    if (!a || !b)
        return a == b;
    return *a == *b;
}

bool sameScalar(const UaScalar& a, const UaScalar& b)
{
    // Checking the alternative first guarantees that std::get<T>(b) below finds T and does not
    // throw.
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&b](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b);
            // The three pointer alternatives compare by content. Every other alternative uses its
            // own operator==, and two monostates are equal.
            if constexpr (std::is_same_v<T, std::shared_ptr<const DataValue>> ||
                          std::is_same_v<T, std::shared_ptr<const UaVariant>> ||
                          std::is_same_v<T, std::shared_ptr<const DiagnosticInfo>>)
                return samePointee(left, right);
            else
                return left == right;
        },
        a);
}

}  // namespace

UaVariant::UaVariant() = default;
UaVariant::~UaVariant() = default;
UaVariant::UaVariant(const UaVariant&) = default;
UaVariant::UaVariant(UaVariant&&) noexcept = default;
UaVariant& UaVariant::operator=(const UaVariant&) = default;
UaVariant& UaVariant::operator=(UaVariant&&) noexcept = default;

// The alternative's index is the BuiltinType id because of how UaScalar orders its alternatives,
// so an int32_t gives Int32 (6).
UaVariant::UaVariant(UaScalar scalar) : m_type(BuiltinType(scalar.index())), m_scalar(std::move(scalar))
{
    if (m_type == BuiltinType::Variant)
        throw UaError(status::BadTypeMismatch, "A variant cannot hold a single variant, only an array of them");
}

UaVariant UaVariant::array(BuiltinType elementType, std::vector<UaScalar> elements, std::vector<int32_t> dimensions)
{
    // A byte cast to BuiltinType can exceed 25, so values above LastBuiltinType are refused here,
    // as is Null.
    if (elementType == BuiltinType::Null || uint8_t(elementType) > LastBuiltinType)
        throw UaError(status::BadTypeMismatch, "An array needs an element type");
    for (const UaScalar& element : elements) {
        if (BuiltinType(element.index()) != elementType)
            throw UaError(status::BadTypeMismatch, "An array element differs from the array's element type");
    }
    // Without dimensions this is a one-dimensional array of any length, including empty.
    if (!dimensions.empty()) {
        uint64_t product = 1;
        for (int32_t dimension : dimensions) {
            if (dimension < 0)
                throw UaError(status::BadInvalidArgument, "A matrix dimension is negative");
            // The running product is capped at 2^40. For example, dimensions {3, 4} give 12, so
            // exactly 12 elements are required, and a zero dimension requires none.
            product = std::min<uint64_t>(product * uint64_t(dimension), uint64_t(1) << 40);
        }
        if (product != elements.size())
            throw UaError(status::BadInvalidArgument, "The matrix dimensions do not multiply to its element count");
    }
    // Building through the default constructor skips the scalar constructor's check, and m_scalar
    // stays monostate for arrays.
    UaVariant v;
    v.m_type = elementType;
    v.m_isArray = true;
    v.m_elements = std::move(elements);
    v.m_dimensions = std::move(dimensions);
    return v;
}

bool UaVariant::operator==(const UaVariant& other) const
{
    // For two arrays both scalars are monostate and match, so the loop below decides the result.
    if (m_type != other.m_type || m_isArray != other.m_isArray || m_dimensions != other.m_dimensions ||
        m_elements.size() != other.m_elements.size() || !sameScalar(m_scalar, other.m_scalar))
        return false;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (!sameScalar(m_elements[i], other.m_elements[i]))
            return false;
    }
    return true;
}

bool DiagnosticInfo::operator==(const DiagnosticInfo& other) const
{
    return symbolicId == other.symbolicId && namespaceUri == other.namespaceUri && locale == other.locale &&
           localizedText == other.localizedText && additionalInfo == other.additionalInfo &&
           innerStatusCode == other.innerStatusCode &&
           samePointee(innerDiagnosticInfo, other.innerDiagnosticInfo);
}

}  // namespace tagwell::opcua
