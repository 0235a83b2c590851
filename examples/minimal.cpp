#include <kzlib.h>

int main() {
    if (StartLibrary() != 0) return 1;                   // window, 640 x 480 screen, keys, sound
    int picture = LoadGraphFile("Data/picture.png", 0);  // relative to the working directory
    SelectDrawTarget(-2);                                // draw on the back screen, show it with PresentScreen
    for (int x = 0; ProcessMessage() == 0 && !CheckKeyDown(0x01); x = (x + 2) % 640) {  // until ESC
        ClearTargetScreen();
        PutGraph(x, 200, picture, 1);
        PutFormattedString(10, 10, MakeScreenColor(255, 255, 255), "x = %d", x);
        PresentScreen();
    }
    return EndLibrary();
}
