// Feeds configuration loading arbitrary files, without widgets: ConfigFile
// loads each into a plain host on the built-in simulator. Checks:
//  - the load ends (crashes, hangs and sanitizer reports are the fuzzer's);
//  - one hint at most reaches the host, and no report reaches the process's
//    PendingMessages while the host takes them;
//  - what a load built is what the host heard: every server it kept is one
//    ServerAdded, every item of every group one ItemAdded;
//  - a configuration that loaded writes a file that loads back to the same
//    servers, groups (name, rate, dead band, state) and items (every setting
//    a file keeps), byte for byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "automation/sim/SimulationBackend.h"
#include "core/ConfigFile.h"
#include "core/IConfigFileHost.h"
#include "core/PendingMessages.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "platform/ManualDispatcher.h"

namespace {

using namespace tagwell;

// Larger files only repeat what smaller ones reach.
constexpr size_t MaximumInput = 64 * 1024;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "configuration loading property broken: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

// A configuration held as a program without widgets holds one.
class Host : public IConfigFileHost {
public:
    void ClearConfiguration() override { servers.clear(); }
    int16_t TakeServerIndex() override { return nextIndex++; }
    void ServerAdded(const std::shared_ptr<cOPCServer>& server, const std::string&,
                     const std::string&) override
    {
        servers.push_back(server);
    }
    void ItemAdded(const std::shared_ptr<cOPCGroup>&, const std::shared_ptr<cOPCItem>& item,
                   const std::string&) override
    {
        check(item != nullptr, "an item was handed over without its object");
        ++itemsAdded;
    }
    void LogLine(const std::string&) override {}
    void ShowHint(const std::string&) override { ++hints; }
    void PendingMessage(const std::string&) override {}

    std::vector<std::shared_ptr<cOPCServer>> servers;
    int16_t nextIndex = 0;
    size_t itemsAdded = 0;
    int hints = 0;
};

std::string describe(const Host& host)
{
    std::ostringstream out;
    for (const auto& server : host.servers) {
        out << "server " << server->GetServerName() << '\n';
        for (auto& group : server->GetOPCServerGroupCollection()) {
            int32_t rate = 0;
            float deadband = 0;
            bool active = false, subscribed = false;
            group.value->GetGroupUpdateRate(rate);
            group.value->GetGroupDeadBand(deadband);
            group.value->GetGroupActiveState(active);
            group.value->GetGroupSubscribed(subscribed);
            out << " group [" << group.value->GetGroupName() << "] " << rate << ' ' << deadband << ' '
                << active << subscribed << '\n';
            for (auto& entry : group.value->GetOPCGroupItemsCollection()) {
                cOPCItem& item = *entry.value;
                out << "  [" << item.GetItemID() << "] " << item.GetItemActiveState()
                    << item.GetItemLogged() << item.GetItemDisplayUpdates() << " [" << item.GetItemAlias()
                    << "] [" << item.GetItemCustomTag1() << "] [" << item.GetItemCustomTag2() << "]\n";
            }
        }
    }
    return out.str();
}

size_t itemCount(const Host& host)
{
    size_t n = 0;
    for (const auto& server : host.servers)
        for (auto& group : server->GetOPCServerGroupCollection())
            n += group.value->GetOPCGroupItemsCollection().count();
    return n;
}

std::string scratchPath(const char* name)
{
    return "/tmp/tagwell-fuzz-configload-" + std::to_string(::getpid()) + "-" + name;
}

struct Environment {
    Environment() { Dispatcher::install(&clock); }
    ManualDispatcher clock;
    const std::string input = scratchPath("input.ini");
    const std::string saved = scratchPath("saved.ini");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Environment environment;
    if (size > MaximumInput)
        return 0;
    SimulationBackend::shared()->reset();
    PendingMessages::Clear();
    std::ofstream(environment.input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    Host loaded;
    const bool complete = ConfigFile::Load(environment.input, loaded);
    check(loaded.hints <= 1, "a load passed on more than one hint");
    check(PendingMessages::Count() == 0, "a report bypassed the host during a load");
    check(loaded.itemsAdded == itemCount(loaded), "an item joined without the host hearing of it");

    if (complete) {
        check(ConfigFile::Write(loaded.servers, "Fuzz", environment.saved), "a loaded configuration did not save");
        Host again;
        check(ConfigFile::Load(environment.saved, again), "a saved configuration did not load");
        check(describe(again) == describe(loaded), "a saved configuration loaded back different");
    }
    return 0;
}
