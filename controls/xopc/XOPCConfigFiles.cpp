/*
 * Loads and saves the control's configuration files. A load runs ConfigFile::Load while the log,
 * tree and list views are batched; a save hands the name and path to the collector. Both return
 * false when the control has no collector.
 */
#include "controls/xopc/XOPCConfigFiles.h"

#include "controls/xopc/XOPC.h"
#include "controls/xopc/XOPCConfiguration.h"
#include "controls/xopc/XOPCSupport.h"
#include "controls/xopc/XOPCViews.h"
#include "controls/xopc/cCollector.h"
#include "core/ConfigFile.h"
#include "core/cMousePointer.h"

namespace tagwell {

using namespace xopc;

bool XOPCConfigFiles::LoadConfig(const QString& Path)
{
    cMousePointer busy;
    if (!m_control.CollectorRef())
        return false;
    XOPCViews& views = m_control.Views();
    views.BeginLogBatch();
    views.BeginTreeBatch();
    views.BeginListBatch();
    // ScopeExit ends the batches in the reverse order they began, even if Load throws.
    const ScopeExit endBatch([&views] {
        views.EndListBatch();
        views.EndTreeBatch();
        views.EndLogBatch();
    });
    return ConfigFile::Load(toStd(Path), m_control.Configuration());
}

bool XOPCConfigFiles::WriteConfig(const QString& Name, const QString& Path)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return false;
    // Any exception from writing becomes a false result.
    try {
        return c->WriteConfigFile(toStd(Name), toStd(Path));
    } catch (...) {
        return false;
    }
}

}  // namespace tagwell
