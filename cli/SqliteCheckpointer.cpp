/*
 * Runs passive WAL checkpoints on a worker thread that sleeps on a condition variable. request()
 * sets a flag and wakes it. The destructor sets the stop flag, wakes and joins the thread, and
 * only then closes the connection.
 */
#include "cli/SqliteCheckpointer.h"

#include <sqlite3.h>

#include <stdexcept>

namespace tagwell::cli {

namespace {

// A checkpoint that meets the writer's lock waits this long for it.
constexpr int BusyWaitMs = 2000;

}  // namespace

SqliteCheckpointer::SqliteCheckpointer(const std::string& path)
{
    // Opened without SQLITE_OPEN_CREATE, so the database must already exist. After construction
    // only the worker thread uses this connection.
    const int code = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails, so it is closed here. Closing a
        // null handle is harmless.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        sqlite3_close_v2(m_db);
        throw std::runtime_error(path + ": cannot open a connection for checkpoints: " + why);
    }
    sqlite3_busy_timeout(m_db, BusyWaitMs);
    // Started last, once m_db is ready, because run() uses it at once.
    m_thread = std::thread([this] { run(); });
}

SqliteCheckpointer::~SqliteCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // Joined before closing, so the thread never uses a closed connection.
    m_thread.join();
    sqlite3_close_v2(m_db);
}

void SqliteCheckpointer::request()
{
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_one();
}

unsigned long SqliteCheckpointer::checkpoints() const
{
    std::lock_guard lock(m_mutex);
    return m_checkpoints;
}

void SqliteCheckpointer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The predicate also catches a request made before the thread first waited, as well as
        // spurious wakeups.
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        // Stopping wins over a pending request.
        if (m_stopping)
            return;
        // Cleared before unlocking, so a request made during this checkpoint sets it again and
        // causes one more run.
        m_requested = false;
        // Unlocked so that request() and checkpoints() do not wait while the checkpoint runs.
        lock.unlock();
        // Passive: copies what no reader needs any more, never holds up the writer.
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        // Counts each attempt; the checkpoint's result is not looked at.
        ++m_checkpoints;
    }
}

}  // namespace tagwell::cli
