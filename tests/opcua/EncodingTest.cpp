// The binary encoding of every built-in type: known byte vectors, round
// trips of composite values, and malformed input that must fail clearly.
#include <gtest/gtest.h>

#include <functional>

#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/BinaryEncoder.h"
#include "automation/opcua/UaError.h"
#include "tests/opcua/HexBytes.h"

namespace tagwell::opcua {
namespace {

using test::hexBytes;
using test::toHex;

// Parsed once and dereferenced at start-up; SampleGuidBytes is its expected encoding, shared by
// the Guid variant vector and the Guid node id vector.
const Guid SampleGuid = *Guid::fromText("72962B91-FA75-4AE6-8D28-B404DC7DAF63");
constexpr char SampleGuidBytes[] = "91 2B 96 72 75 FA E6 4A 8D 28 B4 04 DC 7D AF 63";
// Shared with UnixEpochBytes by the DateTime vector and by the DataValue vector's source
// timestamp.
const DateTime UnixEpoch = DateTime::fromUnixMilliseconds(0);
constexpr char UnixEpochBytes[] = "00 80 3E D5 DE B1 9D 01";

// A fresh encoder for each call, so bytes from one value never carry over into the next.
std::string encode(const UaVariant& v)
{
    BinaryEncoder encoder;
    encoder.writeVariant(v);
    return encoder.take();
}

// expectEnd makes leftover bytes an error (see the TrailingBytes case), so each decoded vector has
// to use up all of its bytes.
UaVariant decode(const std::string& bytes)
{
    BinaryDecoder decoder(bytes);
    UaVariant v = decoder.readVariant();
    decoder.expectEnd("The variant");
    return v;
}

// Wraps a value as a shared_ptr to const, the form in which the tests hand DataValues,
// DiagnosticInfos and nested variants to UaVariant.
template <class T>
std::shared_ptr<const T> shared(T value)
{
    return std::make_shared<const T>(std::move(value));
}

// ------------------------------------------------------------ known vectors

struct KnownVector {
    const char* name;
    // A factory rather than a value, so each use builds its own UaVariant.
    std::function<UaVariant()> value;
    std::string hex;
};

// Sets symbolicId, locale, additionalInfo and innerStatusCode and leaves the other fields empty.
// The nested round trip changes only additionalInfo to prove that a change deep inside is noticed.
DiagnosticInfo sampleDiagnostic()
{
    DiagnosticInfo info;
    info.symbolicId = 1;
    info.locale = 2;
    info.additionalInfo = "x";
    info.innerStatusCode = StatusCode(status::Bad);
    return info;
}

// Each entry pairs a case name, a factory and the expected bytes written as spaced hex, which
// hexBytes turns into raw bytes.
const KnownVector KnownVectors[] = {
    {"Null", [] { return UaVariant(); }, "00"},
    {"BooleanTrue", [] { return UaVariant(true); }, "01 01"},
    {"SByte", [] { return UaVariant(int8_t(-2)); }, "02 FE"},
    {"Byte", [] { return UaVariant(uint8_t(200)); }, "03 C8"},
    {"Int16", [] { return UaVariant(int16_t(-2)); }, "04 FE FF"},
    {"UInt16", [] { return UaVariant(uint16_t(65535)); }, "05 FF FF"},
    {"Int32", [] { return UaVariant(int32_t(-123456)); }, "06 C0 1D FE FF"},
    {"UInt32Above2To31", [] { return UaVariant(uint32_t(4'000'000'000u)); }, "07 00 28 6B EE"},
    {"Int64", [] { return UaVariant(int64_t(-1)); }, "08 FF FF FF FF FF FF FF FF"},
    {"UInt64", [] { return UaVariant(uint64_t(0x0102030405060708ull)); }, "09 08 07 06 05 04 03 02 01"},
    {"Float", [] { return UaVariant(1.5f); }, "0A 00 00 C0 3F"},
    {"Double", [] { return UaVariant(1.5); }, "0B 00 00 00 00 00 00 F8 3F"},
    {"String", [] { return UaVariant(UaString("Hi")); }, "0C 02 00 00 00 48 69"},
    {"StringNull", [] { return UaVariant(UaString()); }, "0C FF FF FF FF"},
    {"StringEmpty", [] { return UaVariant(UaString("")); }, "0C 00 00 00 00"},
    {"DateTimeUnixEpoch", [] { return UaVariant(UnixEpoch); }, std::string("0D ") + UnixEpochBytes},
    {"Guid", [] { return UaVariant(SampleGuid); }, std::string("0E ") + SampleGuidBytes},
    {"ByteString", [] { return UaVariant(ByteString{std::string("\x01\x02", 2)}); }, "0F 02 00 00 00 01 02"},
    {"ByteStringNull", [] { return UaVariant(ByteString{}); }, "0F FF FF FF FF"},
    {"XmlElement", [] { return UaVariant(XmlElement{"<a/>"}); }, "10 04 00 00 00 3C 61 2F 3E"},
    {"NodeIdTwoByte", [] { return UaVariant(NodeId(0, 85u)); }, "11 00 55"},
    {"ExpandedNodeIdUriAndServer",
     [] { return UaVariant(ExpandedNodeId{NodeId(0, 5u), "urn:x", 1}); },
     "12 C0 05 05 00 00 00 75 72 6E 3A 78 01 00 00 00"},
    {"StatusCode", [] { return UaVariant(StatusCode(status::BadNodeIdUnknown)); }, "13 00 00 34 80"},
    {"QualifiedName", [] { return UaVariant(QualifiedName{2, "Temp"}); }, "14 02 00 04 00 00 00 54 65 6D 70"},
    {"LocalizedTextBoth", [] { return UaVariant(LocalizedText{"en", "Hi"}); },
     "15 03 02 00 00 00 65 6E 02 00 00 00 48 69"},
    {"LocalizedTextOnlyText", [] { return UaVariant(LocalizedText{std::nullopt, "Hi"}); },
     "15 02 02 00 00 00 48 69"},
    {"ExtensionObjectUnknownBodyAsBytes",
     [] { return UaVariant(ExtensionObject{NodeId(2, 5000u), ExtensionObject::Encoding::Binary, "\xAB\xCD"}); },
     "16 01 02 88 13 01 02 00 00 00 AB CD"},
    {"ExtensionObjectEmpty", [] { return UaVariant(ExtensionObject{}); }, "16 00 00 00"},
    {"DataValue",
     [] {
         // Only value, status and source timestamp are set, so the expected bytes hold just those
         // fields.
         DataValue dv;
         dv.value = UaVariant(int32_t(5));
         dv.status = StatusCode(status::Uncertain);
         dv.sourceTimestamp = UnixEpoch;
         return UaVariant(shared(dv));
     },
     std::string("17 07 06 05 00 00 00 00 00 00 40 ") + UnixEpochBytes},
    {"DiagnosticInfoLocaleBeforeText", [] { return UaVariant(shared(sampleDiagnostic())); },
     "19 39 01 00 00 00 02 00 00 00 01 00 00 00 78 00 00 00 80"},
    {"ArrayOfInt32", [] { return UaVariant::array(BuiltinType::Int32, {int32_t(1), int32_t(2)}); },
     "86 02 00 00 00 01 00 00 00 02 00 00 00"},
    {"EmptyArrayKeepsType", [] { return UaVariant::array(BuiltinType::Double, {}); }, "8B 00 00 00 00"},
    {"ArrayOfVariants",
     [] {
         return UaVariant::array(BuiltinType::Variant,
                                 {shared(UaVariant(int32_t(1))), shared(UaVariant(UaString("a")))});
     },
     "98 02 00 00 00 06 01 00 00 00 0C 01 00 00 00 61"},
    {"MatrixTwoByTwo",
     [] {
         // Four elements with dimensions {2, 2}, whose product is 4; a product that differs from
         // the count is refused (see VariantConstruction).
         return UaVariant::array(BuiltinType::Byte, {uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4)}, {2, 2});
     },
     "C3 04 00 00 00 01 02 03 04 02 00 00 00 02 00 00 00 02 00 00 00"},
};

class KnownVectorTest : public testing::TestWithParam<KnownVector> {};

TEST_P(KnownVectorTest, EncodesToTheKnownBytesAndDecodesBack)
{
    const KnownVector& c = GetParam();
    // Built once, then used both to produce the encoding and as the value the decoding must equal.
    const UaVariant value = c.value();
    const std::string expected = hexBytes(c.hex);
    // Both sides are compared as hex text, so a mismatch prints readable bytes.
    EXPECT_EQ(toHex(encode(value)), toHex(expected));
    // The expected bytes are decoded, not the encoder's output, so the decoder is checked
    // independently of the encoder.
    EXPECT_EQ(decode(expected), value);
}

INSTANTIATE_TEST_SUITE_P(BuiltinTypes, KnownVectorTest, testing::ValuesIn(KnownVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ node ids

struct NodeIdVector {
    const char* name;
    NodeId id;
    std::string hex;
};

const NodeIdVector NodeIdVectors[] = {
    {"TwoByteUpTo255", NodeId(0, 255u), "00 FF"},
    {"FourByteSmallNamespace", NodeId(1, 65535u), "01 01 FF FF"},
    {"NumericLargeNamespace", NodeId(256, 1u), "02 00 01 01 00 00 00"},
    {"NumericLargeId", NodeId(0, 70000u), "02 00 00 70 11 01 00"},
    {"String", NodeId(2, std::string("AB")), "03 02 00 02 00 00 00 41 42"},
    {"Guid", NodeId(1, SampleGuid), std::string("04 01 00 ") + SampleGuidBytes},
    {"Opaque", NodeId(3, NodeId::Opaque{"\x01\x02"}), "05 03 00 02 00 00 00 01 02"},
};

class NodeIdVectorTest : public testing::TestWithParam<NodeIdVector> {};

TEST_P(NodeIdVectorTest, UsesTheShortestEncodingAndDecodesBack)
{
    const NodeIdVector& c = GetParam();
    BinaryEncoder encoder;
    encoder.writeNodeId(c.id);
    EXPECT_EQ(toHex(encoder.bytes()), toHex(hexBytes(c.hex)));
    const std::string bytes = hexBytes(c.hex);
    BinaryDecoder decoder(bytes);
    EXPECT_EQ(decoder.readNodeId(), c.id);
    // The shortest encoding must also be read exactly, with no bytes left over.
    EXPECT_TRUE(decoder.atEnd());
}

INSTANTIATE_TEST_SUITE_P(Encodings, NodeIdVectorTest, testing::ValuesIn(NodeIdVectors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpandedNodeIdEncoding, EveryNodeIdKindKeepsItsUriAndServerIndex)
{
    // 7 node ids × 2 uris × 2 server indexes give 28 round trips, each of which must come back
    // equal and leave nothing unread.
    for (const NodeIdVector& c : NodeIdVectors) {
        for (const auto& uri : {std::optional<std::string>(), std::optional<std::string>("urn:plant")}) {
            for (uint32_t server : {0u, 7u}) {
                const ExpandedNodeId id{c.id, uri, server};
                BinaryEncoder encoder;
                encoder.writeExpandedNodeId(id);
                BinaryDecoder decoder(encoder.bytes());
                EXPECT_EQ(decoder.readExpandedNodeId(), id) << c.name << " " << uri.value_or("-") << " " << server;
                EXPECT_TRUE(decoder.atEnd());
            }
        }
    }
}

TEST(NodeIdDecoding, ANodeIdWithExpandedFlagsIsRefused)
{
    // Going by its name, this input carries the flags that only an expanded node id may have, and
    // readNodeId must refuse it.
    const std::string bytes = hexBytes("80 05 05 00 00 00 75 72 6E 3A 78");
    BinaryDecoder decoder(bytes);
    EXPECT_THROW(decoder.readNodeId(), UaError);
}

// ------------------------------------------------------------ round trips

TEST(VariantRoundTrip, EveryScalarTypeSurvivesInsideAnArrayOfVariants)
{
    std::vector<UaScalar> elements;
    for (const KnownVector& c : KnownVectors) {
        UaVariant v = c.value();
        // The null variant and array values are left out; every other known value becomes one
        // element of a variant array.
        if (!v.isArray() && !v.isNull())
            elements.push_back(shared(v));
    }
    const UaVariant all = UaVariant::array(BuiltinType::Variant, elements);
    EXPECT_EQ(decode(encode(all)), all);
}

TEST(VariantRoundTrip, NestedDataValuesAndDiagnosticsCompareByContent)
{
    DiagnosticInfo inner = sampleDiagnostic();
    DiagnosticInfo outer;
    outer.namespaceUri = 4;
    outer.localizedText = 5;
    outer.innerDiagnosticInfo = shared(inner);
    DataValue dv;
    dv.value = UaVariant::array(BuiltinType::String, {UaString("a"), UaString(), UaString("")});
    dv.serverTimestamp = DateTime{123};
    dv.sourcePicoseconds = 7;
    dv.serverPicoseconds = 9;
    // Two nested variants: one holds the DataValue with a string array, and the other holds a
    // diagnostic that points to an inner one.
    const UaVariant v = UaVariant::array(BuiltinType::Variant, {shared(UaVariant(shared(dv))),
                                                                shared(UaVariant(shared(outer)))});
    const UaVariant back = decode(encode(v));
    EXPECT_EQ(back, v);
    // After the encoding, the inner diagnostic is changed and linked in again. The decoded copy
    // passed as equal through separate objects, and it now differs, so comparison follows the
    // pointers to their contents.
    inner.additionalInfo = "y";
    outer.innerDiagnosticInfo = shared(inner);
    EXPECT_NE(back, UaVariant::array(BuiltinType::Variant, {shared(UaVariant(shared(dv))),
                                                            shared(UaVariant(shared(outer)))}));
}

TEST(VariantRoundTrip, ADataValueDecodedIntoAnOldOneKeepsNothingOfIt)
{
    DataValue old;
    old.value = UaVariant(UaString("old"));
    old.status = StatusCode(status::BadNodeIdUnknown);
    old.sourceTimestamp = DateTime{1};
    old.serverPicoseconds = 3;
    DataValue fresh;
    fresh.value = UaVariant(2.5);
    fresh.serverTimestamp = DateTime{42};
    BinaryEncoder e;
    e.writeDataValue(fresh);
    const std::string bytes = e.take();
    BinaryDecoder d(bytes);
    // Decoding into a used DataValue: the status, source timestamp and picoseconds of old are
    // absent from fresh, so they have to be cleared for the two values to be equal.
    d.readDataValue(old);
    EXPECT_TRUE(d.atEnd());
    EXPECT_EQ(old, fresh);
}

TEST(VariantRoundTrip, ThreeDimensionalMatrixKeepsItsDimensions)
{
    std::vector<UaScalar> elements;
    // 24 = 2 × 3 × 4 elements; multiples of a quarter are exact in a double, so equality holds
    // after the round trip.
    for (int i = 0; i < 24; ++i)
        elements.push_back(double(i) / 4);
    const UaVariant m = UaVariant::array(BuiltinType::Double, elements, {2, 3, 4});
    const UaVariant back = decode(encode(m));
    EXPECT_EQ(back.dimensions(), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(back, m);
}

TEST(VariantRoundTrip, ReservedTypeIdsReadAsByteStrings)
{
    // A reserved type id is read with a byte string's layout and reported as ByteString, rather
    // than refused.
    const UaVariant v = decode(hexBytes("1A 02 00 00 00 01 02"));
    EXPECT_EQ(v.type(), BuiltinType::ByteString);
    EXPECT_EQ(std::get<ByteString>(v.scalar()).bytes, std::string("\x01\x02", 2));
}

TEST(VariantConstruction, RefusesMismatchedElementsAndDimensions)
{
    // Each line makes one kind of bad value: a Double among Int32 elements, dimensions {3} for two
    // elements, and a scalar that holds a variant.
    EXPECT_THROW(UaVariant::array(BuiltinType::Int32, {int32_t(1), 2.0}), UaError);
    EXPECT_THROW(UaVariant::array(BuiltinType::Int32, {int32_t(1), int32_t(2)}, {3}), UaError);
    EXPECT_THROW(UaVariant(UaScalar(shared(UaVariant(int32_t(1))))), UaError);
}

// ------------------------------------------------------------ malformed input

struct BadInput {
    const char* name;
    std::string hex;
    uint32_t status;
    // Matched as a substring of the error's text.
    const char* message;  // a part of the error text
};

// Builds the deep inputs: the same prefix 40 times, to reach past the nesting limit.
std::string repeat(const std::string& part, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += part;
    return all;
}

// Every case expects BadDecodingError except the two nesting cases, which expect
// BadEncodingLimitsExceeded.
const BadInput BadInputs[] = {
    {"TruncatedInt32", "06 01 02", status::BadDecodingError, "does not fit in the 2 bytes left"},
    {"Empty", "", status::BadDecodingError, "does not fit in the 0 bytes left"},
    {"StringLongerThanInput", "0C FF FF FF 7F 41", status::BadDecodingError,
     "A string of 2147483647 bytes does not fit in the 1 bytes left"},
    {"StringNegativeLength", "0C FE FF FF FF", status::BadDecodingError, "negative length -2"},
    {"ArrayCountLargerThanInput", "86 FF FF FF 7F 00", status::BadDecodingError,
     "An array of 2147483647 elements does not fit in the 1 bytes left"},
    {"ArrayNegativeCount", "86 00 00 00 80", status::BadDecodingError, "negative length"},
    {"UnknownTypeId", "3F", status::BadDecodingError, "unknown type id 63"},
    {"ScalarVariantInVariant", "18 00", status::BadDecodingError, "holds a single variant"},
    {"ScalarWithDimensions", "46 01 00 00 00", status::BadDecodingError, "scalar variant has array dimensions"},
    {"MatrixDimensionsWrong", "C3 02 00 00 00 01 02 01 00 00 00 03 00 00 00", status::BadDecodingError,
     "do not multiply"},
    {"MatrixNegativeDimension", "C3 00 00 00 00 02 00 00 00 FF FF FF FF 00 00 00 00", status::BadDecodingError,
     "negative dimension"},
    {"UnknownNodeIdEncoding", "11 07", status::BadDecodingError, "Unknown node id encoding 7"},
    {"DataValueUnknownMask", "17 80", status::BadDecodingError, "unknown mask bits"},
    {"LocalizedTextUnknownMask", "15 04", status::BadDecodingError, "unknown mask bits"},
    {"ExtensionObjectUnknownEncoding", "16 00 00 03", status::BadDecodingError, "unknown encoding 3"},
    {"GuidTruncated", "0E 01 02 03", status::BadDecodingError, "A GUID of 16 bytes"},
    {"TrailingBytes", "01 01 00", status::BadDecodingError, "followed by 1 unexpected bytes"},
    {"NestedTooDeep", repeat("98 01 00 00 00 ", 40) + "00", status::BadEncodingLimitsExceeded, "levels deep"},
    {"DiagnosticInfosTooDeep", "19 " + repeat("40 ", 40) + "00", status::BadEncodingLimitsExceeded,
     "levels deep"},
};

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, FailsWithAClearError)
{
    const BadInput& c = GetParam();
    try {
        decode(hexBytes(c.hex));
        // A decode that returns normally is itself the failure.
        FAIL() << "decoded without error";
    } catch (const UaError& e) {
        // Compared by name, so a mismatch prints status names rather than numbers.
        EXPECT_EQ(e.status().name(), StatusCode(c.status).name());
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, BadInputTest, testing::ValuesIn(BadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderArrays, NullAndEmptyArraysReadAsEmptyAndCountsAreChecked)
{
    // The null count and the zero count both give an empty array and use up the four count bytes.
    for (const char* hex : {"FF FF FF FF", "00 00 00 00"}) {
        const std::string bytes = hexBytes(hex);
        BinaryDecoder decoder(bytes);
        // The 4 is the fewest bytes one element takes; the count multiplied by it must fit in the
        // bytes left.
        EXPECT_TRUE(decoder.readArray([](BinaryDecoder& d) { return d.readUInt32(); }, 4).empty()) << hex;
        EXPECT_TRUE(decoder.atEnd());
    }
    // Two elements of at least four bytes each do not fit in seven bytes.
    const std::string bytes = hexBytes("02 00 00 00 01 02 03 04 05 06 07");
    BinaryDecoder decoder(bytes);
    EXPECT_THROW(decoder.readArray([](BinaryDecoder& d) { return d.readUInt32(); }, 4), UaError);
}

TEST(DecoderLimits, ArraysOfOneMessageAreLimitedInTotalElements)
{
    // Each array fits in its input, but together they exceed the budget.
    const uint32_t perArray = uint32_t(BinaryDecoder::MaxElements / 2 + 1);
    // The outer variant array, whose two elements the loop appends.
    std::string bytes = hexBytes("98 02 00 00 00");
    for (int i = 0; i < 2; ++i) {
        BinaryEncoder encoder;
        encoder.writeByte(0x81);  // array of Boolean
        encoder.writeInt32(int32_t(perArray));
        // One zero byte per Boolean makes each array fit its input exactly, so the failure can
        // only come from the total budget and not from running out of bytes.
        bytes += encoder.bytes() + std::string(perArray, '\0');
    }
    try {
        decode(bytes);
        FAIL() << "decoded without error";
    } catch (const UaError& e) {
        // Only the status is checked; the message is printed to help when it fails.
        EXPECT_EQ(e.status(), StatusCode(status::BadEncodingLimitsExceeded)) << e.what();
    }
}

}  // namespace
}  // namespace tagwell::opcua
