// Audio input stream of the kit, over RtAudio.
//
// Threads: ofSoundStreamSetup and the delivery/teardown calls below run on
// the main thread. The application's audioReceived runs on the audio
// thread, one block at a time; there it may only copy and compute on memory
// that already exists: no allocation, no lock the main thread can hold, no
// console output, no waiting, and no kit call (ofLog, drawing, fonts).
#pragma once

class ofBaseApp;

// Opens the default input device (nInputChannels from its first channel)
// at sampleRate, in blocks of bufferSize frames rounded up to a power of
// two, and starts it. Failures are printed by the audio library on standard
// error; the program runs on without audio. nBuffers has no effect.
void ofSoundStreamSetup(int nOutputChannels, int nInputChannels, ofBaseApp* app, int sampleRate,
                        int bufferSize, int nBuffers);

// Run-loop side of the stream. Blocks reach the application only between
// ofSoundStreamStartDelivery (after setup) and ofSoundStreamStop (at exit);
// blocks before that are dropped.
void ofSoundStreamStartDelivery();

// Stops delivery, waits (bounded) for a block under way to leave the
// application, then closes the stream, giving up after a bounded time when
// the audio server does not answer. Idempotent.
void ofSoundStreamStop();

// Prints "Stream over/underflow detected." once for every block flagged by
// the device since the last call. The audio thread only counts them.
void ofSoundStreamReportOverflows();
