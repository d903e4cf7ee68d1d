#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RecordingBrowser.h"
#include "automation/ServerBackend.h"

namespace tagwell::test {

// A backend of its own, apart from the simulation, with one server on this
// computer: ProgId, whose address space is the simulation's demonstration
// server seen through recording browsers. The explorers reach it only through
// the automation interface, as they would any network backend; calls counts
// every browser call.
class RecordingBackend : public ServerBackend {
public:
    static constexpr const char* ProgId = "Tagwell.RecordingServer.1";
    static constexpr const char* ClassId = "{7D3C1B52-0E94-4A6F-B8D1-2F5E9C0A4B63}";

    bool reachesNode(const std::string& node) override;
    std::vector<std::string> serverList(const std::string& node) override;
    std::optional<std::string> classIdOf(const std::string& progId) override;
    std::optional<std::string> progIdOf(const std::string& classId) override;
    std::unique_ptr<ServerConnection> connect(const std::string& progId,
                                              const std::string& node) override;

    std::shared_ptr<CallCounts> calls = std::make_shared<CallCounts>();
};

}  // namespace tagwell::test
