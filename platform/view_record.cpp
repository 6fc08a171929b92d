// The record of the view: the program tells the PC when a view is shown, and
// the model keeps which file it is (as opened, and as the drive that holds it
// names it), the walk's extent and the time. Its SAUCE record is read only
// when something shows it.
#include "platform/drive.h"
#include "platform/machine.h"
#include "platform/model.h"
#include "platform/pc.h"

void ViewShown(const Text& fileName, const ViewExtent& extent) {
    Machine& m = CurrentMachine();
    ViewRecord& view = m.view;
    view.shown = true;
    view.shownNs = m.clock.nowNs;
    Drive& drive = CurrentDrive(m.dos);
    view.openedName = fileName;
    view.fileName = drive.RealName(fileName);
    view.extent = extent;
    if (m.run.endAtView) EndRun(m, {0, false, true});
}

SauceRecord SauceOfView(const Machine& m) {
    if (!m.view.shown) return SauceRecord{};
    return CurrentDrive(m.dos).ReadSauce(m.view.openedName);
}

bool ViewOnDisplay(const Machine& m) { return m.view.shown && m.view.shownNs > m.vga.lastModeSetNs; }
