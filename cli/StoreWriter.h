#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "cli/ItemNames.h"
#include "cli/RowBatch.h"
#include "cli/RowStore.h"

namespace tagwell::cli {

// Writes one batch at a time into a store on a thread of its own, so that
// the caller forms the next tick while the store takes this one.
//
// start() takes the batch over (swapping it with the batch of the write
// before, so that its buffers are used again) and returns at once; collect()
// waits for that write and throws what the store's write threw, so that the
// caller handles the outcome as if it had written the batch itself. Between
// start() and collect() the store and the names belong to the writer: the
// caller neither opens nor closes the store and adds no names (idle() waits
// for that).
class StoreWriter {
public:
    explicit StoreWriter(RowStore& store);
    // Waits for a write that is still running.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    void start(RowBatch& batch, const ItemNames& names);
    // Whether a write was started and its outcome not collected yet.
    bool pending() const { return m_pending; }
    // Waits for the write started last; throws what it threw.
    void collect();
    // Waits until the store is not being written to, keeping the outcome.
    void idle();
    // The batch of the write started last.
    const RowBatch& batch() const { return m_batch; }

private:
    void run();

    RowStore& m_store;
    RowBatch m_batch;
    const ItemNames* m_names = nullptr;
    bool m_pending = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_working = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

}  // namespace tagwell::cli
