#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace tagwell::cli {

// Checkpoints of an SQLite database in WAL mode, on a connection and a
// thread of their own, so that a writer's commit does not wait for them.
//
// A checkpoint copies the pages of the WAL into the database file and waits
// for the disk; the writer goes on appending to the WAL meanwhile. Once a
// checkpoint has copied the whole WAL, the writer's next transaction starts
// the WAL from its beginning again. The writer asks for a checkpoint with
// request() (after a commit that left the WAL longer than it likes); a
// request while one runs is kept for when it ends. A checkpoint that fails
// (a reader holding old pages, a full disk) leaves the WAL as it is: nothing
// is lost, and the writer's own checkpoint at its hard limit tells what is
// wrong.
class SqliteCheckpointer {
public:
    // Opens its connection to the database at path; throws std::runtime_error
    // with SQLite's message when it cannot.
    explicit SqliteCheckpointer(const std::string& path);
    ~SqliteCheckpointer();

    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    void request();
    // Checkpoints run so far (for tests).
    unsigned long checkpoints() const;

private:
    void run();

    sqlite3* m_db = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    unsigned long m_checkpoints = 0;
    std::thread m_thread;
};

}  // namespace tagwell::cli
