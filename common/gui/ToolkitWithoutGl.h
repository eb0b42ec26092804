#pragma once
// The toolkit's display layer (GDK on X11) probes OpenGL as it opens the
// display, to choose its visuals, and so loads the GL driver: with Mesa's
// software driver that is LLVM, some 47 MiB of resident memory. Nothing here
// draws with GL (the windows paint with cairo), so the probe is switched off
// for this process, unless the user's environment already says otherwise
// about GL. Call before the toolkit starts.

void KeepToolkitFromLoadingGl();
