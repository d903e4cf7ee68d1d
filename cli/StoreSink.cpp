#include "cli/StoreSink.h"

#include <algorithm>
#include <cstring>

namespace tagwell::cli {

StoreSink::StoreSink(RowStore& store, RowSpool& spool, Clock clock, Handover handover)
    : m_store(store), m_spool(spool), m_clock(std::move(clock))
{
    if (handover == Handover::Overlap)
        m_writer = std::make_unique<StoreWriter>(m_store);
}

StoreSink::~StoreSink()
{
    // A tick still on its way is waited for; when the store did not take it,
    // it stays in the spool for the next run. Nobody is left to throw to, so
    // a refusal, or a tick the spool could not take either, is told instead.
    try {
        settle();
    } catch (const StoreError& e) {
        tellUnsettled(e.what() + std::string("; its rows wait in the spool ") + m_spool.directory());
    } catch (const std::exception& e) {
        tellUnsettled(e.what() + std::string("; its rows are lost"));
    }
    m_writer.reset();
    if (m_open)
        m_store.close();
}

void StoreSink::open()
{
    m_store.open();
    m_open = true;
    if (const std::string caveat = m_store.caveat(); !caveat.empty())
        tell(caveat);
}

std::string StoreSink::itemFields(std::string_view server, std::string_view group, std::string_view item)
{
    if (m_writer)
        m_writer->idle();  // the writer thread reads the names
    const uint32_t index = m_names.intern(server, group, item);
    return std::string(reinterpret_cast<const char*>(&index), sizeof index);
}

void StoreSink::beginTick(double collectedAt)
{
    m_batch.clear();
    m_batch.collectedAt = collectedAt;
}

void StoreSink::add(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp)
{
    StoredRow row;
    if (itemFields.size() == sizeof row.item)
        std::memcpy(&row.item, itemFields.data(), sizeof row.item);
    row.seq = uint32_t(m_batch.rows.size());
    row.type = value.type();
    row.quality = quality;
    row.timestamp = timestamp;
    row.valueStart = uint32_t(m_batch.values.size());
    m_values.appendPlain(value, m_batch.values);
    row.valueLength = uint32_t(m_batch.values.size() - row.valueStart);
    m_batch.rows.push_back(row);
}

void StoreSink::endTick()
{
    try {
        deliver();
    } catch (const StoreError&) {
        // Refused: the tick's rows are kept for the next run.
        if (!m_batch.rows.empty())
            m_spool.push(m_batch, m_names);
        m_batch.clear();
        throw;
    }
    m_batch.clear();
}

void StoreSink::deliver()
{
    settle();
    if (!m_open)
        tryReopen(false);
    if (m_open && !m_spool.empty())
        replay(std::max(ReplayShare * m_batch.rows.size(), MinimumReplayRows));
    if (m_batch.rows.empty())
        return;
    if (m_open && m_spool.empty()) {
        if (m_writer) {
            m_writer->start(m_batch, m_names);
            return;
        }
        if (send(m_batch))
            return;
    }
    m_spool.push(m_batch, m_names);
}

bool StoreSink::settle()
{
    if (!m_writer || !m_writer->pending())
        return true;
    const RowBatch& batch = m_writer->batch();
    // Not taken: the tick waits in the spool, ahead of every later one.
    return takeOutcome([this] { m_writer->collect(); }, batch.rows.size(),
                       [this, &batch] { m_spool.push(batch, m_names); });
}

void StoreSink::finish()
{
    settle();
    if (m_spool.empty())
        return;
    if (!m_open)
        tryReopen(true);
    if (m_open)
        replay(UINT64_MAX);
}

bool StoreSink::tryReopen(bool now)
{
    const auto time = m_clock();
    if (!now && time < m_retryAt)
        return false;
    try {
        m_store.open();
    } catch (const StoreError&) {
        m_store.close();
        m_retryAt = time + m_retryWait;
        m_retryWait = std::min(m_retryWait * 2, LongestRetry);
        return false;
    }
    m_open = true;
    tell(m_store.name() + " is back; sending the " + std::to_string(m_spool.rows()) + " rows of the spool");
    return true;
}

void StoreSink::replay(uint64_t budget)
{
    uint64_t sent = 0;
    while (m_open && !m_spool.empty() && sent < budget) {
        if (!m_spool.readOldest(m_replayed, m_names)) {
            if (m_spool.damagedFiles() > m_damagedTold) {
                m_damagedTold = m_spool.damagedFiles();
                tell("a damaged file of the spool " + m_spool.directory() + " was set aside (*.bad)");
            }
            continue;
        }
        if (!send(m_replayed))
            return;
        m_spool.popOldest();
        sent += m_replayed.rows.size();
    }
    if (m_open && m_spool.empty() && sent > 0)
        tell("the spool " + m_spool.directory() + " is empty again");
}

bool StoreSink::send(const RowBatch& batch)
{
    return takeOutcome([this, &batch] { m_store.write(batch, m_names); }, batch.rows.size(), [] {});
}

template <class Write, class NotTaken>
bool StoreSink::takeOutcome(Write write, size_t rows, NotTaken notTaken)
{
    try {
        write();
    } catch (const StoreError& e) {
        notTaken();
        if (e.kind() == StoreError::Kind::Refused)
            throw;
        lose(e.what());
        return false;
    }
    m_written += rows;
    m_retryWait = FirstRetry;
    return true;
}

void StoreSink::lose(const std::string& why)
{
    m_store.close();
    m_open = false;
    // A store that opens but fails again at once (a database locked by another writer) waits longer each time.
    m_retryAt = m_clock() + m_retryWait;
    m_retryWait = std::min(m_retryWait * 2, LongestRetry);
    tell(m_store.name() + " is away (" + why + "); rows wait in the spool " + m_spool.directory());
}

void StoreSink::tellUnsettled(const std::string& why) noexcept
{
    try {
        tell("The last tick (" + std::to_string(m_writer->batch().rows.size()) + " rows) was not stored: " + why);
    } catch (...) {
        // Telling is all that is left to do at the end; a failure to tell
        // must not end the process.
    }
}

void StoreSink::tell(const std::string& text)
{
    if (onMessage)
        onMessage(text);
}

}  // namespace tagwell::cli
