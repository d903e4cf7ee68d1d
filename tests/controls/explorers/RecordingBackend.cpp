/*
 * Test backend that offers one server, ProgId, on this computer and nowhere else. ProgId and
 * ClassId lookups compare without regard to case. connect wraps a connection to the simulation's
 * demonstration server in a RecordingConnection that shares the calls map, so every browser it
 * hands out counts into the same tally.
 */
#include "RecordingBackend.h"

#include "RecordingConnection.h"
#include "automation/sim/SimulationBackend.h"
#include "platform/ComError.h"
#include "platform/ComputerName.h"
#include "platform/TextCase.h"

namespace tagwell::test {

bool RecordingBackend::reachesNode(const std::string& node)
{
    const std::string folded = TextCase::lower(node);
    const auto local = ComputerName::read();
    // Reachable means an empty node, "localhost", or this computer's name, all compared in lower
    // case. If no local name can be read, only the first two match.
    return folded.empty() || folded == "localhost" || (local && folded == TextCase::lower(*local));
}

std::vector<std::string> RecordingBackend::serverList(const std::string& node)
{
    if (!reachesNode(node))
        return {};
    return {ProgId};
}

std::optional<std::string> RecordingBackend::classIdOf(const std::string& progId)
{
    if (TextCase::lower(progId) == TextCase::lower(ProgId))
        return std::string(ClassId);
    return std::nullopt;
}

std::optional<std::string> RecordingBackend::progIdOf(const std::string& classId)
{
    if (TextCase::lower(classId) == TextCase::lower(ClassId))
        return std::string(ProgId);
    return std::nullopt;
}

std::unique_ptr<ServerConnection> RecordingBackend::connect(const std::string& progId,
                                                            const std::string& node)
{
    // An unknown ProgId throws before any simulation connection is opened. The node is passed on
    // unchanged.
    if (!classIdOf(progId))
        throw ComError(errors::E_FAIL_, "OPCServer", "Unknown server " + progId);
    auto inner = SimulationBackend::shared()->connect(SimulationBackend::DemoProgId, node);
    return std::make_unique<RecordingConnection>(std::move(inner), calls);
}

}  // namespace tagwell::test
