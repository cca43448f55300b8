// Audio input stream of the kit, over RtAudio.
//
// Thread contract.
// Main thread: every function declared here. ofSoundStreamSetup runs once,
// from the application's setup; the others belong to the run loop.
// Audio thread (the audio library's callback thread): the application's
// audioReceived, one block at a time, and only between
// ofSoundStreamStartDelivery and ofSoundStreamStop. There the application
// may only copy and compute on memory that already exists, and publish
// through lock-free atomics. It must never allocate or free, take a lock the
// main thread can hold, write to the console, sleep or wait, call any
// function declared here, or call into the rest of the kit (ofLog, drawing,
// fonts, ofToString). The kit's own part of each block follows the same
// rule: overloads and the library's run-time errors are only noted there,
// and the main thread prints them.
#pragma once

class ofBaseApp;

// Opens the default input device (nInputChannels from its first channel)
// at sampleRate, in blocks of bufferSize frames rounded up to a power of
// two, and starts it. Failures are printed by the audio library on standard
// error; the program runs on without audio. A device that settles on a
// rate other than sampleRate counts as a failure. nBuffers has no effect.
void ofSoundStreamSetup(int nOutputChannels, int nInputChannels, ofBaseApp* app, int sampleRate,
                        int bufferSize, int nBuffers);

// Blocks reach the application only from here on (after its setup);
// blocks before that are dropped.
void ofSoundStreamStartDelivery();

// Stops delivery, waits (bounded) for a block under way to leave the
// application, then closes the stream, giving up after a bounded time when
// the audio server does not answer, and prints what is still to report.
// Idempotent. After it returns the audio thread never touches the
// application again.
void ofSoundStreamStop();

// Prints what the audio thread could only note since the last call:
// "Stream over/underflow detected." on standard output once for every block
// the device flagged, and the first error the audio library reported while
// the stream ran, in the library's own form on standard error.
void ofSoundStreamReport();
