#pragma once
// The capture of the sound output into a WAV file, of which only the finish
// exists: nothing in this program opens a capture file.
// Writes the 46-byte header over the file's start and closes it; 0, or -1
// when no capture file is open.
int FinishSoundCapture();
