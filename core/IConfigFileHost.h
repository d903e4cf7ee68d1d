#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tagwell {

class cOPCGroup;
class cOPCItem;
class cOPCServer;

// What a program implements to hold a configuration of servers, groups and
// items that ConfigBuilder builds and ConfigFile loads: where the objects go,
// what the program shows when one joins, and where the reports go.
//
// The builder does the work of the object layer (connecting, adding groups
// and items, the texts of the log lines) and then tells the host; a host
// keeps what it is given and shows it as it likes. Every call comes on the
// owner thread, from inside ConfigBuilder or ConfigFile::Load; a host may not
// destroy the builder from a call.
//
// Texts are bytes: names and tags are passed on exactly as the file or the
// caller gave them, valid UTF-8 or not.
class IConfigFileHost {
public:
    virtual ~IConfigFileHost() = default;

    // ---- The configuration -------------------------------------------------

    // A load starts from nothing: drop every server held now (and with them
    // their groups and items). Not called by the builder's own adds.
    virtual void ClearConfiguration() = 0;
    // The number the next server is given: its ServerKey is "Server n" and
    // its ServerID n. Every attempt takes a number, one that fails too.
    virtual int16_t TakeServerIndex() = 0;
    // A server connected: keep it, under server->GetOPCServerKey(). Node is
    // the node it was asked for, "" for this computer.
    virtual void ServerAdded(const std::shared_ptr<cOPCServer>& server, const std::string& ProgID,
                             const std::string& Node) = 0;
    // A group was added to a server given by ServerAdded; it is held by the
    // server already.
    virtual void GroupAdded(const std::shared_ptr<cOPCServer>& server,
                            const std::shared_ptr<cOPCGroup>& group)
    {
        (void)server;
        (void)group;
    }
    // An item was added to a group (and is held by it) under ItemKey.
    virtual void ItemAdded(const std::shared_ptr<cOPCGroup>& group,
                           const std::shared_ptr<cOPCItem>& item, const std::string& ItemKey)
    {
        (void)group;
        (void)item;
        (void)ItemKey;
    }
    // An item could not be added (the server refused it, or there was no
    // group); its log line has been made. Adding goes on with the next item.
    virtual void ItemRefused(const std::shared_ptr<cOPCGroup>& group, const std::string& ItemID)
    {
        (void)group;
        (void)ItemID;
    }

    // ---- Loading a file only --------------------------------------------------

    // The items of a group loaded from a file are about to be added.
    virtual void GroupItemsLoading(const std::shared_ptr<cOPCGroup>& group) { (void)group; }
    // They are in: itemsTried items were listed before the group's entries
    // ended or a bad flag stopped the load (refused items count too).
    virtual void GroupItemsLoaded(const std::shared_ptr<cOPCGroup>& group, int itemsTried)
    {
        (void)group;
        (void)itemsTried;
    }
    // The whole file was loaded. False fails the load (the data control
    // starts its watch on server states here and fails without a timer).
    virtual bool LoadCompleted() { return true; }

    // ---- Reports -------------------------------------------------------------------

    // A line for the activity log: a server, group or item that joined, an
    // item that did not.
    virtual void LogLine(const std::string& line) = 0;
    // A hint the object layer gives for a failure, for a modal message box.
    // A load passes on the first hint only; later ones are dropped.
    virtual void ShowHint(const std::string& text) = 0;
    // The report text of a failure in the object layer during a load, for the
    // host's list of pending messages (the data control moves them into its
    // log). Outside a load, reports go to PendingMessages directly.
    virtual void PendingMessage(const std::string& text) = 0;
};

}  // namespace tagwell
