// Renders both explorers in use into item_explorer.png and
// server_explorer.png in the folder of the test program, so that a reader
// can look at them (the help pages show them).

#include "ItemExplorerFixture.h"
#include "ServerExplorerFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <iostream>

#include "controls/explorers/frmSelectOPCServer.h"

namespace tagwell::test {
namespace {

// Saves the image under the given name in the folder holding the test program, replacing any file
// of that name. A failed save fails the test, but the path is still printed and returned.
QString saveBeside(const QImage& image, const char* name)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
    EXPECT_TRUE(image.save(path));
    std::cout << "Screenshot: " << path.toStdString() << std::endl;
    return path;
}

// Counts distinct colours on a grid of every fifth pixel in each direction, so a 500 by 400 image
// is sampled at 100 by 80 points. More than four colours shows that the grab drew real content
// rather than a blank or flat fill.
int coloursIn(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

using ItemExplorerScreenshot = ItemExplorerFixture;

TEST_F(ItemExplorerScreenshot, ABrowsedBranchRendersIntoAnImage)
{
    // Connecting, opening two branches, listing one branch, adding two entries and clicking and
    // validating a leaf puts every part of the explorer into use before the grab.
    explorer->Connect("", SimulationBackend::DemoProgId);
    expand({"SimulatePLC"});
    expand({"Plant", "Area1"});
    listBranch({"SimulatePLC", "PHASED"});
    selectAvailable({"Ramp2", "Ramp4"});
    click("cmdAddToList");
    clickAvailable("Ramp1");
    click("cmdValidate");
    settle();

    const QImage image = explorer->grab().toImage();
    saveBeside(image, "item_explorer.png");
    // grab renders the widget at its own size, so the image must match it.
    EXPECT_EQ(image.size(), explorer->size());
    EXPECT_GT(coloursIn(image), 4);
    // Clicking and validating Ramp1 does not change the selected list, which still holds only the
    // two added entries.
    EXPECT_EQ(selectedTexts(), (QStringList{"Ramp2", "Ramp4"}));
}

using ServerExplorerScreenshot = ServerExplorerFixture;

TEST_F(ServerExplorerScreenshot, TheSelectionDialogRendersIntoAnImage)
{
    frmSelectOPCServer dialog;
    dialog.show();
    // One pass of the event loop lets the shown dialog lay out and paint before it is grabbed.
    QCoreApplication::processEvents();

    const QImage image = dialog.grab().toImage();
    saveBeside(image, "server_explorer.png");
    EXPECT_EQ(image.size(), dialog.size());
    EXPECT_GT(coloursIn(image), 4);
}

}  // namespace
}  // namespace tagwell::test
