/*
 * Puts itself between a group and its event receiver for as long as it lives. The constructor
 * makes it the group's event sink and the destructor hands the sink back to the receiver, so the
 * tap must go before the receiver does. Every event is passed on unchanged. A completion of the
 * awaited transaction also records each item's error by client handle and counts the completion,
 * then runs onCompletion after the receiver has seen the event.
 */
#include "cli/WriteCompletionTap.h"

namespace tagwell::cli {

WriteCompletionTap::WriteCompletionTap(std::shared_ptr<OPCGroup> group, OPCGroupEvents& receiver,
                                       int32_t transactionId)
    : m_group(std::move(group)), m_receiver(receiver), m_transaction(transactionId)
{
    m_group->setEventSink(this);
}

WriteCompletionTap::~WriteCompletionTap() { m_group->setEventSink(&m_receiver); }

void WriteCompletionTap::DataChange(int32_t TransactionID, int32_t NumItems,
                                    const OleArray<int32_t>& ClientHandles,
                                    const OleArray<Variant>& ItemValues,
                                    const OleArray<int32_t>& Qualities, const OleArray<double>& TimeStamps)
{
    m_receiver.DataChange(TransactionID, NumItems, ClientHandles, ItemValues, Qualities, TimeStamps);
}

void WriteCompletionTap::AsyncWriteComplete(int32_t TransactionID, int32_t NumItems,
                                            const OleArray<int32_t>& ClientHandles,
                                            const OleArray<int32_t>& Errors)
{
    if (TransactionID == m_transaction) {
        // The arrays are 1-based. The loop stops at the first index missing from ClientHandles,
        // and a missing error is recorded as 0. Example: NumItems 3 with handles only at 1 and 2
        // records two results.
        for (int32_t i = 1; i <= NumItems && ClientHandles.contains(i); ++i)
            m_results[ClientHandles[i]] = Errors.contains(i) ? Errors[i] : 0;
        ++m_completions;
    }
    m_receiver.AsyncWriteComplete(TransactionID, NumItems, ClientHandles, Errors);
    if (TransactionID == m_transaction && onCompletion)
        onCompletion();
}

void WriteCompletionTap::AsyncReadComplete(int32_t TransactionID, int32_t NumItems)
{
    m_receiver.AsyncReadComplete(TransactionID, NumItems);
}

void WriteCompletionTap::AsyncCancelComplete(int32_t CancelID) { m_receiver.AsyncCancelComplete(CancelID); }

}  // namespace tagwell::cli
