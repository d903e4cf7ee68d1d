# The headers a program that uses Tagwell includes, relative to the source
# root. They are installed under include/tagwell/ in the same folders, and the
# tests compile each of them on its own against the installed tree, so every
# header one of them includes must be listed here too.
#
# Public: the widgets and their property pages, the object layer (servers,
# groups, items, browser, callbacks and the process-wide modules), the
# automation interface it is written against, the value vocabulary and
# service interfaces of the platform layer with the recording services for
# tests, the Qt services a host installs, and the timer and chart classes.
#
# Private (not installed): how the widgets are built inside (views, models
# behind the views, images, the timer sink, the configuration holder and file
# keys), the dialogs the controls open themselves, the simulation server and
# the network backends, the Qt implementations behind QtServices, the timer's
# worker thread, registry and hidden window, and the chart's drawing surface.

set(TAGWELL_PUBLIC_HEADERS
  # Pacetick
  timer/CPacetick.h
  timer/EEventSynchronisation.h
  timer/FixedMilliseconds.h
  timer/ITimer.h
  timer/PacetickError.h
  platform/NumberedError.h

  # Lumaplot
  graph/Lumaplot.h
  graph/OleColour.h
  graph/frmOptions.h
  platform/MessageBoxService.h
  platform/qt/MemoryPropertyBag.h
  platform/qt/PropertyBag.h

  # TagwellControls: platform layer
  platform/ComError.h
  platform/ComputerName.h
  platform/CursorService.h
  platform/Dispatcher.h
  platform/LoopDispatcher.h
  platform/ManualDispatcher.h
  platform/OleArray.h
  platform/OleDate.h
  platform/PointerService.h
  platform/PrivateProfile.h
  platform/RecordingCursorService.h
  platform/RecordingMessageBoxService.h
  platform/RecordingPointerService.h
  platform/RecordingShellService.h
  platform/Services.h
  platform/ShellService.h
  platform/TextCase.h
  platform/Utf16Text.h
  platform/ValueText.h
  platform/Variant.h
  platform/WindowHandle.h
  platform/XdgOpenShellService.h
  platform/qt/ControlSelection.h
  platform/qt/DialogRunner.h
  platform/qt/FilePropertyBag.h
  platform/qt/QtServices.h
  platform/qt/RecordingDialogRunner.h
  platform/qt/VariantMetaTypes.h

  # TagwellControls: automation interface
  automation/AutomationRegistry.h
  automation/OPCBrowser.h
  automation/OPCGroup.h
  automation/OPCGroupEvents.h
  automation/OPCGroups.h
  automation/OPCItem.h
  automation/OPCItems.h
  automation/OPCServer.h
  automation/OPCServerEvents.h
  automation/ServerBackend.h
  automation/ServerConnection.h

  # TagwellControls: object layer
  core/ConnectionState.h
  core/ErrorReport.h
  core/IBindableControl.h
  core/BlockTiers.h
  core/HandleCollection.h
  core/IBrowserCallback.h
  core/IGroupCallback.h
  core/IItemCallback.h
  core/IRowCountSource.h
  core/IServerCallback.h
  core/IndexAllocator.h
  core/ItemIdMap.h
  core/ItemSlab.h
  core/KeyedCollection.h
  core/MCollector.h
  core/MGlobal.h
  core/MItems.h
  core/OPCKeys.h
  core/OPCText.h
  core/PendingMessages.h
  core/ReconnectBackoff.h
  core/Trackable.h
  core/cINI.h
  core/cMousePointer.h
  core/cOPCBrowser.h
  core/cOPCGroup.h
  core/cOPCItem.h
  core/cOPCServer.h

  # TagwellControls: the data control
  controls/xopc/About.h
  controls/xopc/XOPC.h
  controls/xopc/XOPCItemListModel.h
  controls/xopc/XOPCLayout.h
  controls/xopc/XOPCProperties.h
)

# Controls that join the library as they are written, and what their headers
# include: public as soon as they exist in the tree.
set(TAGWELL_PUBLIC_HEADERS_WHEN_PRESENT
  controls/explorers/BrowseEntryListModel.h
  controls/explorers/XOPCItemExplorer.h
  controls/explorers/XOPCServerExplorer.h
  controls/explorers/frmSelectOPCServer.h
  controls/binding/XOPCGroup.h
  controls/binding/XOPCGroupProperties.h
  controls/binding/ServerGroupProperties.h
)
foreach(header IN LISTS TAGWELL_PUBLIC_HEADERS_WHEN_PRESENT)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
    list(APPEND TAGWELL_PUBLIC_HEADERS ${header})
  endif()
endforeach()
