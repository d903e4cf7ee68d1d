/*
 * Tests error reporting: the message text for a reporter, operation and error number, the hint
 * chosen for a reporter and number, and the order in which Report shows the hint, hands the text
 * to its owner and queues it. SetUp installs a recording message box and empties the pending
 * messages, so each test starts with no boxes and an empty queue. The last test checks that
 * MItems::ResolveOwner gives nullptr once the object an OwnerRef points at is gone.
 */
#include <gtest/gtest.h>

#include "core/ErrorReport.h"
#include "core/IServerCallback.h"
#include "core/MItems.h"
#include "core/PendingMessages.h"
#include "platform/ComError.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

using namespace tagwell;
using Reporter = ErrorReport::Reporter;

namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Report shows its hints through this service, so the tests can read back every box from
        // its shown list.
        Services::installMessageBox(&boxes);
        // Pending messages are process-wide, so a queue left by an earlier test would spoil the
        // counts.
        PendingMessages::Clear();
    }
    // Uninstalls the box before the member is destroyed, so no later code reaches a dead service.
    void TearDown() override { Services::installMessageBox(nullptr); }
    RecordingMessageBoxService boxes;
};

}  // namespace

TEST_F(ErrorReportTest, TextCarriesSignedFieldAndUpperCaseHexadecimal)
{
    // A negative error is printed as a signed number and its hexadecimal as the unsigned 32-bit
    // pattern; a non-negative one gets a blank before it in the sign's place, hence the two spaces
    // before 429 and 0.
    EXPECT_EQ(ErrorReport::Text(Reporter::Server, "Connect", errors::E_FAIL_),
              "Function 'Connect' returned an error of -2147467259 or Hex 0x80004005");
    // The Group and Browser reporters start the text with "OPC function", the Server reporter with
    // "Function"; 429 is 0x1AD, printed in upper case without padding.
    EXPECT_EQ(ErrorReport::Text(Reporter::Group, "Add Item", 429),
              "OPC function 'Add Item' returned an error of  429 or Hex 0x1AD");
    EXPECT_EQ(ErrorReport::Text(Reporter::Browser, "MoveDown", 0),
              "OPC function 'MoveDown' returned an error of  0 or Hex 0x0");
}

TEST_F(ErrorReportTest, HintsDependOnReporterAndNumber)
{
    const std::string dcom = "Error! Possible cause: DCOM Timeout on Remote OPC Server";
    struct Case { Reporter reporter; int32_t error; std::optional<std::string> hint; };
    // The same number can give a hint for one reporter and none for another: 429 has one for
    // Server but none for Item, and RETRYLATER has the DCOM hint for Server and Group but none for
    // Browser.
    const Case cases[] = {
        {Reporter::Server, 429, "Error! Possible cause: No ProgID or Incorrect DCOM configuration."},
        {Reporter::Server, 70, "Error! Possible cause: No ProgID or Incorrect DCOM configuration."},
        {Reporter::Server, errors::OPC_E_DUPLICATENAME, "Error! Possible cause: Cannot Add Duplicate Groupname"},
        {Reporter::Server, errors::E_FAIL_, "Error! Possible cause: Invalid ProgID or OPC Server Disconnected"},
        {Reporter::Server, errors::RPC_E_CALL_REJECTED_, dcom},
        {Reporter::Server, errors::RPC_E_SERVERCALL_RETRYLATER_, dcom},
        {Reporter::Group, errors::RPC_E_SERVERCALL_RETRYLATER_, dcom},
        {Reporter::Item, errors::RPC_E_CALL_REJECTED_, dcom},
        {Reporter::Group, errors::E_FAIL_, std::nullopt},
        {Reporter::Item, 429, std::nullopt},
        {Reporter::Browser, errors::RPC_E_CALL_REJECTED_, dcom},
        {Reporter::Browser, errors::RPC_E_SERVERCALL_RETRYLATER_, std::nullopt},
        {Reporter::Browser, errors::E_FAIL_, std::nullopt},
        {Reporter::Server, 5, std::nullopt},
    };
    // The streamed error number names the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorReport::Hint(c.reporter, c.error), c.hint) << c.error;
}

TEST_F(ErrorReportTest, ShowsHintThenTellsOwnerThenQueuesTheText)
{
    std::vector<std::string> order;
    // Records each box in the shared order list and then lets the base class record it as usual,
    // so the test sees both the order and the box's style and title.
    struct OrderingBoxes : RecordingMessageBoxService {
        std::vector<std::string>* order;
        int show(const std::string& p, int s, const std::string& t) override
        {
            order->push_back("box:" + p);
            return RecordingMessageBoxService::show(p, s, t);
        }
    } orderingBoxes;
    orderingBoxes.order = &order;
    Services::installMessageBox(&orderingBoxes);

    // The owner callback notes the text it got and how many messages were queued at that moment,
    // which fixes where queuing falls in the order.
    const std::string text = ErrorReport::Report(Reporter::Server, "Connect", 429, [&](const std::string& t) {
        order.push_back("owner:" + t);
        order.push_back("pending:" + std::to_string(PendingMessages::Count()));
    });

    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "box:Error! Possible cause: No ProgID or Incorrect DCOM configuration.");
    EXPECT_EQ(order[1], "owner:" + text);
    // A count of 0 in the callback shows the text is queued only after the owner has been told.
    EXPECT_EQ(order[2], "pending:0");
    EXPECT_EQ(PendingMessages::All(), std::vector<std::string>{text});
    ASSERT_EQ(orderingBoxes.shown.size(), 1u);
    // The hint box is a plain OK box with an empty title.
    EXPECT_EQ(orderingBoxes.shown[0].style, msgbox::OKOnly);
    EXPECT_EQ(orderingBoxes.shown[0].title, "");
}

TEST_F(ErrorReportTest, AFailingOwnerDoesNotLoseTheReport)
{
    // The owner throws; Report must still queue its text rather than let the exception cost the
    // message.
    ErrorReport::Report(Reporter::Item, "GetItemValue", errors::E_FAIL_,
                        [](const std::string&) { throw std::runtime_error("owner broke"); });
    EXPECT_EQ(PendingMessages::Count(), 1u);
    // Item with E_FAIL has no hint, so no box is shown here.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(OwnerRef, BecomesEmptyWhenTheOwnerGoes)
{
    OwnerRef<IServerCallback> ref;
    // A default OwnerRef resolves to nothing.
    EXPECT_EQ(MItems::ResolveOwner(ref), nullptr);
    {
        IServerCallback owner;
        ref = OwnerRef<IServerCallback>(&owner);
        EXPECT_EQ(MItems::ResolveOwner(ref), &owner);
    }
    // Once the owner has gone out of scope, the same reference resolves to nullptr, not to the
    // destroyed object.
    EXPECT_EQ(MItems::ResolveOwner(ref), nullptr);
}
