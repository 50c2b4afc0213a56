#pragma once
// Work on the line that the user waits for with nothing else to do (a check of the link takes seconds
// on a slow line and over twenty on a dead one), run on a thread of its own while this thread keeps
// the windows painted and the boxes that the work brings up answerable. The wait cursor is shown
// meanwhile. A click or a key meant for the windows that were there when the work began is dropped:
// taken afterwards it would start the same work, or another one, once this one had ended. A close
// of one of those windows is carried out when the work has ended, since the work uses what the
// window's document owns.
//
// Without a graphical application, off its thread, or in an unattended run, the work runs at once on
// the calling thread.

#include <functional>

namespace app {

void RunLineWorkBesideWindows(const std::function<void()>& work);

// Whether such work runs now (timers that would use the line themselves wait for its end).
bool LineWorkBesideWindowsRunning();

}  // namespace app
