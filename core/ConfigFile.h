#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tagwell {

class IConfigFileHost;
class cOPCServer;

// Configuration files: servers, their groups and the groups' items, with the
// items' flags and tags, in a private-profile file (section and key names in
// ConfigFileKeys.h). Shared by the data control and by programs without
// widgets; neither needs more than the object layer and an IConfigFileHost.
//
// The file (what follows "<-" explains a line and is not part of it: a value
// runs to the end of its line, a ";" after it included):
//
//     [Header]
//     ConfigurationName=Plant A        <- the Name given to Write; not read
//     Servers=1                        <- missing: no servers
//     [Server 0]                       <- servers counted from 0
//     ProgID=Sim.Demo
//     Node=                            <- empty: this computer
//     Groups=1                         <- missing: no groups
//     [Group 1 0]                      <- server counted from 1, group from 0
//     GroupName=Line 1
//     UpdateRate=100                   <- ms, whole number; required
//     Deadband=2.5                     <- percent; required
//     Items=1                          <- missing: no items
//     Item1=Ramp1                      <- items counted from 1
//     Active1=True                     <- flags required: True/False in any
//     Logged1=False                    <-   case, or a number (0 is False)
//     Updated1=True
//     Alias1=Feed
//     CustomTag11=Unit 4               <- "CustomTag1" + item number
//     CustomTag21=
//
// Counts of servers and groups are 16-bit (at most 32767); a group's items
// may be more, up to 2147483647. Texts are bytes: what a file holds is
// what the server is asked for and what a save writes back, whatever its
// code page. A dead band is written with the fewest digits that read back as
// the same 32-bit float. Loaded groups are active and subscribed, loaded
// items ask for the server's own data type; keys are not stored, so a load
// gives new ServerKeys, GroupKeys and ItemKeys.
//
// Owner thread only. Neither function throws.
class ConfigFile {
public:
    // Loads the file at Path into the host's configuration.
    //
    // A path that names no regular file, or a file that cannot be read (one
    // larger than PrivateProfile::MaximumFileSize among them), fails at
    // once, before anything changes. Otherwise the host drops its configuration (ClearConfiguration)
    // and servers, groups and items are added in file order through a
    // ConfigBuilder on the host: the host hears ServerAdded, GroupAdded,
    // GroupItemsLoading, ItemAdded or ItemRefused per item, GroupItemsLoaded,
    // and LoadCompleted at the end, and gets the log lines.
    //
    // True when the whole file loaded and LoadCompleted agreed. False, with
    // what was loaded up to there left in place, when: the file cannot be
    // read; a count of servers or groups is beyond -32768 .. 32767 (of
    // items, beyond 32 bits); a server that has
    // groups does not connect; a group cannot be added; an update rate or
    // dead band is missing or not a number; an item's Active, Logged or
    // Updated is missing or not a flag (the items before it are added). A
    // server without groups that does not connect is passed over; an item the
    // server refuses is reported (its log line and ItemRefused) and the load
    // goes on.
    //
    // Reports: during the load the object layer's failure reports go to the
    // host's PendingMessage instead of PendingMessages, and of their hints
    // only the first reaches ShowHint; a file that names 32767 servers that
    // do not connect shows one hint box, and all 32767 reports.
    static bool Load(const std::string& Path, IConfigFileHost& host);

    // Writes the servers (in this order; nullptr entries are skipped but
    // keep their number) with their groups and items under the name Name.
    // The whole file is made in memory first and replaces any earlier file
    // in one step: a write that fails, at any point, leaves an earlier file
    // whole and makes no new one. False when a server, group or item cannot
    // give its settings or the file cannot be written (a folder that does not
    // exist, no permission, a full disk). A server on this computer is
    // written with an empty node, so that the file opens on other computers.
    // Lines end in CR LF, as in the files of Windows programs.
    static bool Write(const std::vector<std::shared_ptr<cOPCServer>>& Servers, const std::string& Name,
                      const std::string& Path);

    // The shortest text of a dead band that reads back as the same float:
    // 12.345678 gives "12.345678", 0.1 gives "0.1", 2 gives "2".
    static std::string DeadbandText(float DeadBand);
};

}  // namespace tagwell
