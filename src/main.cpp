/*
 * Opens a 1024 by 768 window and runs testApp in it.
 */
#include "ofMain.h"
#include "testApp.h"

int main() {
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(new testApp());
    return 0;
}
