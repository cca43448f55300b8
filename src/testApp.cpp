/*
 * Connects the sound stream to the window: audioReceived takes the left channel, analyses it and
 * publishes samples, pitch and amplitude together, and draw paints the block published last. The
 * two run on different threads and meet only in shown.
 */
#include "testApp.h"

#include "blockIntake.h"
#include "readout.h"

testApp::~testApp() { delete[] left; }

void testApp::setup() {
    ofBackground(255, 255, 255);
    // Blocks reach audioReceived only once setup has returned (the run
    // loop opens the stream's delivery then), so left and AA are ready.
    ofSoundStreamSetup(0, 2, this, 44100, blockFrames, 4);
    left = new float[blockFrames]();
    AA.setup();
    dinFont.loadFont("DIN.otf", 50);
}

void testApp::update() {}

void testApp::draw() {
    const blockSnapshot& block = shown.latest();

    ofSetColor(0x333333);
    ofRect(0, 0, 256, 200);

    ofSetColor(0xffffff);
    // Positive samples go down: 0.1 draws from y 100 to y 120.
    for (int i = 0; i < blockFrames; i++) ofLine(i, 100, i, 100.f + block.left[i] * 200.f);

    ofSetColor(0x000000);
    dinFont.drawString(readoutText(block.pitch, block.amplitude), 50, 300);
}

void testApp::keyPressed(int) {}
void testApp::keyReleased(int) {}
void testApp::mouseMoved(int, int) {}
void testApp::mouseDragged(int, int, int) {}
void testApp::mousePressed(int, int, int) {}
void testApp::mouseReleased() {}

void testApp::audioReceived(float* input, int bufferSize, int) {
    const int frames = takeLeftChannel(input, bufferSize, left);
    AA.processAudio(left, frames);
    // publish copies all blockFrames entries, so after a short block older samples follow the new
    // ones.
    shown.publish(left, AA.pitch, AA.amplitude);
}
