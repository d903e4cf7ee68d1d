/*
 * Wraps another ServerConnection and passes every call to it unchanged, except CreateBrowser. That
 * one wraps each inner browser in a RecordingBrowser that shares this connection's CallCounts, so
 * every browser made from any connection holding the same map counts into one tally. The wrapper
 * owns its inner connection and shares the counts with whoever built it.
 */
#pragma once

#include <memory>

#include "RecordingBrowser.h"
#include "automation/ServerConnection.h"

namespace tagwell::test {

// A connection that passes everything on to another and hands out recording
// browsers.
class RecordingConnection : public ServerConnection {
public:
    // calls must not be null: each RecordingBrowser handed out increments counts through it.
    RecordingConnection(std::unique_ptr<ServerConnection> inner, std::shared_ptr<CallCounts> calls)
        : m_inner(std::move(inner)), m_calls(std::move(calls))
    {
    }

    void Disconnect() override { m_inner->Disconnect(); }
    std::shared_ptr<tagwell::OPCGroups> OPCGroups() override { return m_inner->OPCGroups(); }
    std::shared_ptr<OPCBrowser> CreateBrowser() override
    {
        auto inner = m_inner->CreateBrowser();
        // A null inner browser stays null, so callers see the same "no browser" case as the inner
        // connection, and nothing is counted.
        return inner ? std::make_shared<RecordingBrowser>(std::move(inner), m_calls) : nullptr;
    }
    double StartTime() override { return m_inner->StartTime(); }
    double CurrentTime() override { return m_inner->CurrentTime(); }
    double LastUpdateTime() override { return m_inner->LastUpdateTime(); }
    int16_t MajorVersion() override { return m_inner->MajorVersion(); }
    int16_t MinorVersion() override { return m_inner->MinorVersion(); }
    int16_t BuildNumber() override { return m_inner->BuildNumber(); }
    std::string VendorInfo() override { return m_inner->VendorInfo(); }
    int32_t ServerState() override { return m_inner->ServerState(); }
    std::string ServerName() override { return m_inner->ServerName(); }
    std::string ServerNode() override { return m_inner->ServerNode(); }
    void QueryAvailableProperties(const std::string& ItemID, int32_t& Count,
                                  OleArray<int32_t>& PropertyIDs,
                                  OleArray<std::string>& Descriptions,
                                  OleArray<int16_t>& DataTypes) override
    {
        m_inner->QueryAvailableProperties(ItemID, Count, PropertyIDs, Descriptions, DataTypes);
    }
    void GetItemProperties(const std::string& ItemID, int32_t Count,
                           const OleArray<int32_t>& PropertyIDs, OleArray<Variant>& PropertyValues,
                           OleArray<int32_t>& Errors) override
    {
        m_inner->GetItemProperties(ItemID, Count, PropertyIDs, PropertyValues, Errors);
    }
    // The sink goes straight to the inner connection, so server events come from it directly.
    void setEventSink(OPCServerEvents* sink) override { m_inner->setEventSink(sink); }

private:
    std::unique_ptr<ServerConnection> m_inner;
    std::shared_ptr<CallCounts> m_calls;
};

}  // namespace tagwell::test
