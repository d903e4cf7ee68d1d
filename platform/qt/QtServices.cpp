/*
 * Owns Qt implementations of the message-box, pointer, cursor and dispatcher services and installs
 * them into the global registries for its lifetime. The message box is also handed to the timer
 * library.
 */
#include "platform/qt/QtServices.h"

#include "platform/Dispatcher.h"
#include "platform/Services.h"
#include "platform/qt/QtCursorService.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtMessageBoxService.h"
#include "platform/qt/QtPointerService.h"
#include "timer/MPacetick.h"

namespace tagwell {

QtServices::QtServices(QWidget* mainWindow)
    : m_messageBox(std::make_unique<QtMessageBoxService>(mainWindow)),
      m_pointer(std::make_unique<QtPointerService>()),
      m_cursor(std::make_unique<QtCursorService>()),
      m_dispatcher(std::make_unique<QtDispatcher>())
{
    // The body runs only after all four members are constructed, so a throwing construction
    // installs nothing.
    Services::installMessageBox(m_messageBox.get());
    MPacetick::SetMessageBoxService(m_messageBox.get());
    Services::installPointer(m_pointer.get());
    Services::installCursor(m_cursor.get());
    Dispatcher::install(m_dispatcher.get());
}

QtServices::~QtServices()
{
    // Each service is uninstalled only while it is still the current one, so one installed later
    // by another owner stays in place.
    if (&Dispatcher::current() == m_dispatcher.get())
        Dispatcher::install(nullptr);
    if (&Services::cursor() == m_cursor.get())
        Services::installCursor(nullptr);
    if (&Services::pointer() == m_pointer.get())
        Services::installPointer(nullptr);
    if (&Services::messageBox() == m_messageBox.get()) {
        Services::installMessageBox(nullptr);
        MPacetick::SetMessageBoxService(nullptr);
    }
}

}  // namespace tagwell
