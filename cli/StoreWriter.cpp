/*
 * Runs each store write on one worker thread. start swaps the batch in under the mutex and sets
 * m_working. run wakes, writes with the lock released, records any exception and clears m_working.
 * collect, idle and the destructor wait on the same condition variable for m_working to drop.
 */
#include "cli/StoreWriter.h"

#include <utility>

namespace tagwell::cli {

StoreWriter::StoreWriter(RowStore& store) : m_store(store), m_thread([this] { run(); }) {}

StoreWriter::~StoreWriter()
{
    {
        std::unique_lock lock(m_mutex);
        // Waits out a running write before setting m_stopping, so the thread never leaves with a
        // write half done.
        m_changed.wait(lock, [this] { return !m_working; });
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void StoreWriter::start(RowBatch& batch, const ItemNames& names)
{
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_batch, batch);
        m_names = &names;
        m_failure = nullptr;
        m_working = true;
    }
    // m_pending is read and written only on the caller's thread, so it is set outside the lock.
    m_pending = true;
    m_changed.notify_all();
}

void StoreWriter::collect()
{
    std::exception_ptr failure;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_working; });
        failure = std::exchange(m_failure, nullptr);
    }
    m_pending = false;
    if (failure)
        std::rethrow_exception(failure);
}

void StoreWriter::idle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_working; });
}

void StoreWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_working || m_stopping; });
        if (!m_working)
            return;
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_store.write(m_batch, *m_names);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_failure = failure;
        m_working = false;
        m_changed.notify_all();
    }
}

}  // namespace tagwell::cli
