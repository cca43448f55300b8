// Run: xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/quorvel_bench_window_baseline
//
// A bare freeglut program that opens quorvel's window (1024x768, RGBA,
// double-buffered with alpha and depth, empty title) and clears it to white
// on every frame, unpaced: what quorvel_bench_startup sets quorvel's start
// and memory against. Runs until killed.
#include <GL/freeglut.h>

namespace {

void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

} // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(1024, 768);
    glutCreateWindow("");
    glClearColor(1.f, 1.f, 1.f, 1.f);
    glutDisplayFunc(display);
    glutIdleFunc(glutPostRedisplay);
    glutMainLoop();
}
