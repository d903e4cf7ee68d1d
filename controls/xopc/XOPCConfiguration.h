#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/xopc/XOPCSupport.h"
#include "core/ConfigBuilder.h"
#include "core/IConfigFileHost.h"
#include "platform/OleArray.h"
#include "platform/Variant.h"

namespace tagwell {

class XOPC;
class cOPCGroup;
class cOPCItem;
class cOPCServer;

// The data control's configuration as its methods build and write it, and
// what the object layer tells it, turned into the control's events.
//
// Servers, groups and items join through one ConfigBuilder, whether a
// method, a command or a configuration file adds them; as the builder's host
// this class keeps them in the control's collector, shows them in the tree
// and the list, makes the new one the selection, gives it the control as
// owner where the Receive... properties say so, and raises ServerAdded,
// GroupAdded, ItemAdded or OPCError.
//
// The control is the owner of its servers, groups and items and hands what
// they report to the handlers here, which raise ItemDataUpdate,
// GroupDataUpdate, OPCError, Information and ServerShutdown. Every handler
// contains what goes wrong in it: nothing reaches the object layer.
class XOPCConfiguration : public IConfigFileHost {
public:
    explicit XOPCConfiguration(XOPC& control);

    // ---- Building ----------------------------------------------------------
    // Node "" is this computer; it comes back "Local" when the server connected.
    int16_t AddServerCore(const std::string& ProgID, std::string& Node);
    QString AddGroupCore(const std::string& GroupName, int32_t UpdateRate, float DeadBand,
                         bool ActiveState, bool Subscribed);
    QString AddItemCore(const ConfigBuilder::ItemSettings& settings);

    QString AddNewGroup(const QString& GroupName, int32_t UpdateRate, float DeadBand, bool ActiveState,
                        bool Subscribed, int16_t ServerID);
    QString AddNewItem(int16_t ServerID, const QString& GroupKey, const QString& ItemID,
                       int16_t DataTypeSelected, bool ActiveState, const QString& Alias,
                       const QString& CustomTag1, const QString& CustomTag2);
    void DisconnectAll();

    // ---- Writing values ---------------------------------------------------------
    int32_t RefreshGroupAsync(int32_t Source, int32_t TransactionID);
    bool WriteItem(int32_t ServerIndex, const QString& GroupKey, const QString& ItemKey,
                   const Variant& Value);
    // Both group writes: the items named by entries 1 .. upper bound, written
    // in one call. With a transaction id (asynchronous) ItemIDs are taken too
    // and turned into ItemKeys in place.
    bool WriteGroup(int32_t ServerIndex, const QString& GroupKey, OleArray<std::string>& ItemIDsOrKeys,
                    const OleArray<Variant>& Values, const int32_t* asyncTransactionID);

    // ---- IConfigFileHost ----------------------------------------------------------
    void ClearConfiguration() override;
    int16_t TakeServerIndex() override;
    void ServerAdded(const std::shared_ptr<cOPCServer>& server, const std::string& ProgID,
                     const std::string& Node) override;
    void GroupAdded(const std::shared_ptr<cOPCServer>& server,
                    const std::shared_ptr<cOPCGroup>& group) override;
    void ItemAdded(const std::shared_ptr<cOPCGroup>& group, const std::shared_ptr<cOPCItem>& item,
                   const std::string& ItemKey) override;
    void ItemRefused(const std::shared_ptr<cOPCGroup>& group, const std::string& ItemID) override;
    void GroupItemsLoading(const std::shared_ptr<cOPCGroup>& group) override;
    void GroupItemsLoaded(const std::shared_ptr<cOPCGroup>& group, int itemsTried) override;
    bool LoadCompleted() override;
    void LogLine(const std::string& line) override;
    void ShowHint(const std::string& text) override;
    void PendingMessage(const std::string& text) override;

    // ---- What the owner hears -----------------------------------------------------------
    void Shutdown(const std::string& ServerKey, const std::string& Reason);
    void OPCServerError(const std::string& ServerError);
    // Raises ConnectionStateChanged and adds the matching log line.
    void ServerConnectionStateChanged(const std::string& ServerKey, int32_t State,
                                      const std::string& Reason);
    void Update(const std::string& GroupKey, int32_t TransactionID, int32_t NumItems,
                const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities,
                const OleArray<double>& TimeStamps, const OleArray<std::string>& ItemIDs);
    void OPCGroupError(const std::string& GroupError);
    void AsyncWriteComplete(int32_t TransactionID);
    void OPCItemUpdate(const std::string& Alias, const std::string& ItemID, const Variant& Value,
                       double TimeDate, int32_t Quality);
    void OPCItemError(const std::string& ItemError);

    // Gives every server held now the reconnect policy (new servers take
    // the control's AutoReconnect when they join).
    void ApplyAutoReconnect(bool on);

    // Removes every group of the server, the last first, with their nodes.
    void RemoveServerGroups(cOPCServer& server, const std::string& reason);

private:
    XOPC& m_control;
    ConfigBuilder m_builder;
    xopc::LastKeyText m_serverKeyText;
    xopc::LastKeyText m_groupKeyText;
};

}  // namespace tagwell
