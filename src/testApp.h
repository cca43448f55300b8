// The application: listens to the default input, analyses the left
// channel and shows the latest block with its pitch and level.
#pragma once

#include "aubioAnalyzer.h"
#include "latestBlock.h"
#include "ofMain.h"

class testApp : public ofBaseApp {
public:
    ~testApp() override;

    void setup() override;
    void update() override;
    void draw() override;

    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    using ofBaseApp::mouseReleased;
    void mouseReleased() override;

    // Audio thread.
    void audioReceived(float* input, int bufferSize, int nChannels) override;

    float* left = nullptr; // left channel of the latest block; audio thread only
    aubioAnalyzer AA;      // audio thread only once setup is done
    ofTrueTypeFont dinFont;
    latestBlock shown; // what the audio thread hands to draw
};
