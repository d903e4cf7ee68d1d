// Node id texts as users type them: parsing, formatting, and clear errors.
#include <gtest/gtest.h>

#include "automation/opcua/NodeId.h"
#include "automation/opcua/UaError.h"

namespace tagwell::opcua {
namespace {

// The lowercase g= case must equal this value, and its canonical text is uppercase.
const Guid SampleGuid = *Guid::fromText("72962B91-FA75-4AE6-8D28-B404DC7DAF63");

struct TextCase {
    const char* name;
    const char* text;
    ExpandedNodeId id;
    // Each case holds its expected id as a node id, a namespace URI and a server index.
    const char* canonical;  // the text the id formats to
};

// ns=0 is dropped when formatting, and everything after s= is the identifier, including ; and =.
// The limits accepted are 65535 for the namespace and 4294967295 (2^32 - 1) for numeric ids.
const TextCase TextCases[] = {
    {"NumericNamespaceZero", "i=2258", {NodeId(0, 2258u), std::nullopt, 0}, "i=2258"},
    {"ExplicitNamespaceZeroIsLeftOut", "ns=0;i=85", {NodeId(0, 85u), std::nullopt, 0}, "i=85"},
    {"StringWithDots", "ns=2;s=Line1.Temp", {NodeId(2, std::string("Line1.Temp")), std::nullopt, 0}, "ns=2;s=Line1.Temp"},
    {"StringKeepsSemicolonsAndEquals", "ns=2;s=a;b=c", {NodeId(2, std::string("a;b=c")), std::nullopt, 0}, "ns=2;s=a;b=c"},
    {"EmptyString", "ns=1;s=", {NodeId(1, std::string()), std::nullopt, 0}, "ns=1;s="},
    {"MaximumNumeric", "ns=65535;i=4294967295", {NodeId(65535, 4294967295u), std::nullopt, 0}, "ns=65535;i=4294967295"},
    {"GuidAnyCase", "ns=1;g=72962b91-fa75-4ae6-8d28-b404dc7daf63", {NodeId(1, SampleGuid), std::nullopt, 0},
     "ns=1;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63"},
    {"OpaqueBase64", "ns=3;b=AQID", {NodeId(3, NodeId::Opaque{"\x01\x02\x03"}), std::nullopt, 0}, "ns=3;b=AQID"},
    {"OpaqueBase64Padded", "ns=3;b=AQI=", {NodeId(3, NodeId::Opaque{"\x01\x02"}), std::nullopt, 0}, "ns=3;b=AQI="},
    {"NamespaceUri", "nsu=urn:plant:line;s=Temp", {NodeId(0, std::string("Temp")), "urn:plant:line", 0},
     "nsu=urn:plant:line;s=Temp"},
    {"ServerIndex", "svr=2;ns=1;i=7", {NodeId(1, 7u), std::nullopt, 2}, "svr=2;ns=1;i=7"},
};

class NodeIdTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(NodeIdTextTest, ParsesAndFormatsCanonically)
{
    // Checks each text three ways: it parses to the expected id, formats to the canonical text,
    // and that text parses back to the same id.
    const TextCase& c = GetParam();
    const ExpandedNodeId parsed = ExpandedNodeId::parse(c.text);
    EXPECT_EQ(parsed, c.id);
    EXPECT_EQ(parsed.toText(), c.canonical);
    EXPECT_EQ(ExpandedNodeId::parse(parsed.toText()), parsed);
    // Plain NodeId::parse is compared only where there is no URI and the server index is 0,
    // because a NodeId cannot hold either.
    if (!c.id.namespaceUri && c.id.serverIndex == 0) {
        EXPECT_EQ(NodeId::parse(c.text), c.id.nodeId);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, NodeIdTextTest, testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadText {
    const char* name;
    const char* text;
    const char* message;
};

// One past each limit (65536 and 4294967296) is refused with the same message as text that is not
// a number.
const BadText BadTexts[] = {
    {"Empty", "", "expected i=, s=, g= or b="},
    {"NoKind", "ns=2;Line1", "expected i=, s=, g= or b="},
    {"UnknownKind", "ns=2;x=1", "expected i=, s=, g= or b="},
    {"NumericNotANumber", "i=12a", "i= needs a number"},
    {"NumericTooLarge", "i=4294967296", "i= needs a number"},
    {"NumericNegative", "i=-1", "i= needs a number"},
    {"NamespaceTooLarge", "ns=65536;i=1", "ns= needs a namespace index"},
    {"NamespaceNotANumber", "ns=x;i=1", "ns= needs a namespace index"},
    {"NamespaceWithoutIdentifier", "ns=2", "expected i=, s=, g= or b="},
    {"BadGuid", "g=72962B91-FA75-4AE6-8D28-B404DC7DAF6", "g= needs a GUID"},
    {"BadBase64", "b=A*B=", "b= needs base64"},
    {"EmptyNamespaceUri", "nsu=;i=1", "nsu= needs a namespace URI"},
};

class BadNodeIdTextTest : public testing::TestWithParam<BadText> {};

TEST_P(BadNodeIdTextTest, IsRefusedWithTheReason)
{
    // Each text must throw UaError with BadNodeIdInvalid, naming the reason and quoting the text.
    // NodeId::tryParse must also refuse it.
    const BadText& c = GetParam();
    try {
        ExpandedNodeId::parse(c.text);
        FAIL() << "parsed";
    } catch (const UaError& e) {
        EXPECT_EQ(e.status(), StatusCode(status::BadNodeIdInvalid));
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::string("'") + c.text + "'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(NodeId::tryParse(c.text));
}

INSTANTIATE_TEST_SUITE_P(Texts, BadNodeIdTextTest, testing::ValuesIn(BadTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain NodeId has no room for nsu= or svr=, so parse throws and tryParse refuses.
TEST(NodeIdText, AUriNeedsTheExpandedForm)
{
    EXPECT_THROW(NodeId::parse("nsu=urn:x;i=1"), UaError);
    EXPECT_FALSE(NodeId::tryParse("svr=1;i=1"));
}

TEST(NodeIdText, NullNodeIdsOfEveryKind)
{
    // Namespace 0 with numeric 0 or an empty string is null. A nonzero namespace or identifier is
    // not.
    EXPECT_TRUE(NodeId().isNull());
    EXPECT_TRUE(NodeId(0, std::string()).isNull());
    EXPECT_FALSE(NodeId(1, 0u).isNull());
    EXPECT_FALSE(NodeId(0, 1u).isNull());
}

}  // namespace
}  // namespace tagwell::opcua
