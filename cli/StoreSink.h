#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/ItemNames.h"
#include "cli/RowBatch.h"
#include "cli/RowSink.h"
#include "cli/RowSpool.h"
#include "cli/RowStore.h"
#include "cli/StoreWriter.h"
#include "cli/ValueFormat.h"

namespace tagwell::cli {

// The sink of a store (SQLite, PostgreSQL, MQTT) with a spool for the time
// the store is away.
//
// Every tick's rows go to the store as one batch while the store takes them
// and nothing waits in the spool. When the store is unreachable, the batch
// goes to the spool, and so does every following one, so that rows reach the
// store in the order they were collected. At each later tick, once the retry
// time has come (0.5 s after the loss, then doubling to 5 s for as long as the
// store fails, until a batch is written), the store is opened again; when it opens, the oldest spooled batches are sent, at most
// ReplayShare times the tick's own rows (and at least MinimumReplayRows)
// per tick, so that collection goes on while the spool drains. Memory holds
// the tick's batch and one spooled batch at most.
//
// A batch lost in the middle of its answer is sent again; the store keeps
// one copy (see RowStore). When the store refuses rows for good, the batch
// is spooled and endTick throws StoreError, so that the run ends with
// nothing lost. open() is the first connection: it throws StoreError, so
// that a wrong URL or refused credentials end the run at once, and tells the
// store's caveat (onMessage) when it has one. finish()
// sends what the spool holds when the store is there.
//
// Handover::Overlap writes each tick on a thread of its own (StoreWriter):
// endTick hands the tick over and returns while the store takes it, and the
// next endTick (or finish) first waits for that write and takes its outcome
// as above: a tick the store did not take goes to the spool before the
// ticks after it, a refusal is thrown then. rowsWritten() counts a tick once
// the store has confirmed it. Memory then holds one more tick.
class StoreSink : public RowSink {
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    // Whether endTick waits for the store (Wait) or hands the tick to a
    // writer thread (Overlap).
    enum class Handover { Wait, Overlap };

    static constexpr uint64_t ReplayShare = 4;
    static constexpr uint64_t MinimumReplayRows = 50'000;
    static constexpr std::chrono::milliseconds FirstRetry{500};
    static constexpr std::chrono::milliseconds LongestRetry{5000};

    StoreSink(RowStore& store, RowSpool& spool, Clock clock, Handover handover = Handover::Wait);
    ~StoreSink() override;

    void open();
    void finish();

    std::string itemFields(std::string_view server, std::string_view group, std::string_view item) override;
    void beginTick(double collectedAt) override;
    void add(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp) override;
    void endTick() override;
    uint64_t rowsWritten() const override { return m_written; }

    bool connected() const { return m_open; }
    const RowSpool& spool() const { return m_spool; }
    // Messages for people: the store lost and back, spool files damaged.
    std::function<void(const std::string&)> onMessage;

private:
    void deliver();
    // Takes the outcome of the tick the writer thread has; false when it was
    // not taken (and went to the spool).
    bool settle();
    bool tryReopen(bool now);
    void replay(uint64_t budget);
    bool send(const RowBatch& batch);
    // Runs a write of `rows` rows and takes its outcome: the rows count when
    // the store took them; otherwise notTaken runs first, then a refusal is
    // thrown and an unreachable store is lost (false).
    template <class Write, class NotTaken>
    bool takeOutcome(Write write, size_t rows, NotTaken notTaken);
    void lose(const std::string& why);
    // For the end of the sink: tells that the tick on the writer thread
    // was not stored, and why.
    void tellUnsettled(const std::string& why) noexcept;
    void tell(const std::string& text);

    RowStore& m_store;
    RowSpool& m_spool;
    Clock m_clock;
    ItemNames m_names;
    RowBatch m_batch;
    RowBatch m_replayed;
    ValueFormat m_values;
    bool m_open = false;
    std::chrono::milliseconds m_retryAt{0};
    std::chrono::milliseconds m_retryWait = FirstRetry;
    uint64_t m_written = 0;
    uint64_t m_damagedTold = 0;
    std::unique_ptr<StoreWriter> m_writer;  // with Handover::Overlap
};

}  // namespace tagwell::cli
