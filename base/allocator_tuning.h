// The process's allocator settings for the picture buffers a run makes and frees by the hundred.
#pragma once

namespace tilora {

// Keeps buffers of up to 32 MiB (decoded pictures, file contents) in the allocator's own memory
// when freed, for the next picture to reuse, instead of handing each back to the system and
// having fresh pages zero-filled and faulted in for the next. Call once at start-up, before any
// thread; process-wide. Never fails (an allocator that has no such settings is left as it is).
void TuneAllocatorForPictures();

}  // namespace tilora
