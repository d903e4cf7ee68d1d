#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "automation/OPCGroup.h"
#include "automation/OPCGroupEvents.h"

namespace tagwell::cli {

// Stands between an automation group and the object that receives its
// events (the cOPCGroup) for as long as it lives: every event goes on to
// that receiver unchanged, and the per-item results of one asynchronous
// write's completion are kept, which the object layer hands on only as a
// quality of 0.
class WriteCompletionTap : public OPCGroupEvents {
public:
    WriteCompletionTap(std::shared_ptr<OPCGroup> group, OPCGroupEvents& receiver, int32_t transactionId);
    ~WriteCompletionTap() override;
    WriteCompletionTap(const WriteCompletionTap&) = delete;
    WriteCompletionTap& operator=(const WriteCompletionTap&) = delete;

    // The completion's error numbers by client handle (0 for success).
    const std::map<int32_t, int32_t>& results() const { return m_results; }
    size_t completions() const { return m_completions; }

    void DataChange(int32_t TransactionID, int32_t NumItems, const OleArray<int32_t>& ClientHandles,
                    const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities,
                    const OleArray<double>& TimeStamps) override;
    void AsyncWriteComplete(int32_t TransactionID, int32_t NumItems,
                            const OleArray<int32_t>& ClientHandles,
                            const OleArray<int32_t>& Errors) override;
    void AsyncReadComplete(int32_t TransactionID, int32_t NumItems) override;
    void AsyncCancelComplete(int32_t CancelID) override;

    // Called after each completion of the transaction.
    std::function<void()> onCompletion;

private:
    std::shared_ptr<OPCGroup> m_group;
    OPCGroupEvents& m_receiver;
    int32_t m_transaction;
    std::map<int32_t, int32_t> m_results;
    size_t m_completions = 0;
};

}  // namespace tagwell::cli
