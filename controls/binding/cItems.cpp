/*
 * Releases the holder's selection references before its servers, then removes the servers from the
 * last added back to the first.
 */
#include "controls/binding/cItems.h"

#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell {

cItems::~cItems()
{
    SelectedOPCItem.reset();
    SelectedOPCGroup.reset();
    SelectedOPCServer.reset();
    while (!m_servers.empty())
        m_servers.takeLast();
}

}  // namespace tagwell
