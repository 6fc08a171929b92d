// The record of the view: the program tells the PC when a view is shown, and
// the model keeps which file it is (named and described by the drive that
// holds it), the walk's extent and the time.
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
    view.fileName = drive.RealName(fileName);
    view.sauce = drive.ReadSauce(fileName);
    view.extent = extent;
    if (m.run.endAtView) EndRun(m, {0, false, true});
}
