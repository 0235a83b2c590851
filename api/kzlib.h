/*
 * kzlib.h: the public functions of KzLib, a game library.
 *
 * A program includes only this header and links the library (see the
 * README). Every function serialises on the library's lock, so a program may
 * call them from any thread; the thread that calls StartLibrary owns the
 * window and should be the one that runs the frame loop.
 *
 * Results: 0 for success and -1 for failure unless stated; a handle (a
 * non-negative int) or -1. File names are relative to the working directory
 * (or absolute); strings are 8-bit, in code page 932 (Shift-JIS).
 * Colours are ints in the screen's pixel format, as MakeScreenColor makes
 * them; ReadScreenPixel gives pixels in the same form.
 */
#ifndef KZLIB_H
#define KZLIB_H

#include <stdint.h>

#if defined(__GNUC__)
#define KZLIB_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define KZLIB_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Names a graphic or a sound; -1 means failure. */
typedef int HandleValue;

/* A rectangle; right and bottom lie outside it. */
typedef struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;

/* A DirectDraw-style pixel format: 32 bytes. dwFlags 0x40 marks an RGB
 * format. */
typedef struct DDPIXELFORMAT {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwFourCC;
    uint32_t dwRGBBitCount;
    uint32_t dwRBitMask;
    uint32_t dwGBitMask;
    uint32_t dwBBitMask;
    uint32_t dwRGBAlphaBitMask;
} DDPIXELFORMAT;

/* One palette entry, in memory order blue, green, red, 0. */
typedef struct PaletteColorBGR0 {
    uint8_t Blue;
    uint8_t Green;
    uint8_t Red;
    uint8_t Zero;
} PaletteColorBGR0;

/* A colour format: depth, bytes per pixel, each channel's width (W), lowest
 * bit (L) and mask (M); NM holds the bits outside the channels, NL and NW the
 * lowest bit and width of their first run. */
typedef struct PixelFormatDesc {
    uint16_t ColorBitDepth;
    uint16_t PixelByte;
    uint8_t RW, GW, BW, AW;
    uint8_t RL, GL, BL, AL;
    uint32_t RM, GM, BM, AM;
    uint32_t NM;
    PaletteColorBGR0 Palette[256];
    uint8_t NL, NW;
} PixelFormatDesc;

/* Start and end, the message loop, time and random numbers. */

/* Starts the library: window, screen (640 x 480, 16-bit colour), input,
 * sound. 0, or -1 when it cannot start (the reason is in Log.txt). */
int StartLibrary(void);
/* Ends the library; a later StartLibrary may start it again. */
int EndLibrary(void);
/* Serves the window's messages; call once per frame. 0, or -1 once the
 * program must end (the window was closed). */
int ProcessMessage(void);
/* Waits ms milliseconds while serving messages; returns early once
 * ProcessMessage gives -1. Always 0. */
int WaitMilliseconds(int ms);
/* The millisecond clock; the argument is not used. */
int GetMilliCount(int ignored);
/* A uniform random number from 0 to n inclusive (0 for n below 1). */
int GetRandomUpTo(int n);

/* Keys, by DirectInput key code (ESC 0x01, SPACE 0x39, up 0xC8, left 0xCB,
 * right 0xCD, down 0xD0). */

/* 1 while the key is down, else 0. */
int CheckKeyDown(int key);
/* buffer[code] = 1 for each key down, else 0. 0. */
int GetAllKeyStates(char buffer[256]);

/* Colours and formats. */

/* The display's pixel format, owned by the library. */
const DDPIXELFORMAT* GetDisplayDDPixelFormat(void);
/* The colour value of r, g, b (0..255) in the screen's format. */
int MakeScreenColor(int r, int g, int b);
/* Fills desc from the depth and channel masks. 0. */
int FillColorFormat(PixelFormatDesc* desc, int bitDepth, int rMask, int gMask, int bMask, int aMask);
/* Fills format as an RGB format with these masks. 0. */
int FillDDPixelFormat(DDPIXELFORMAT* format, int bitCount, int rMask, int gMask, int bMask, int aMask);
/* The colour of the draw target's pixel (x, y), or -1 outside it. */
int ReadScreenPixel(int x, int y);

/* Graphics. Draw targets: -4 the front screen, -2 the back screen, or a
 * graphic handle. */

/* Shows the finished frame. */
int PresentScreen(void);
/* Deletes every graphic; logFlag 1 logs each deletion. 0. */
int DeleteAllGraphs(int logFlag);
/* Loads a picture file (BMP, JPEG, PNG, TGA, DDS, raw BGRA; a companion file
 * with "_a" before the extension gives its alpha). A graphic handle, or -1.
 * notUse3D 1 keeps the graphic out of Direct3D textures. */
HandleValue LoadGraphFile(const char* file, int notUse3D);
/* Loads a picture and cuts it into count cells of width x height, row by row
 * with xCount cells per row (yCount rows), one handle per cell into
 * handles[0..count-1]. 0, or -1 (a file that cannot be read leaves handles
 * untouched). */
int LoadDivGraphFile(const char* file, int count, int xCount, int yCount, int width, int height, int* handles,
                     int notUse3D);
/* Fills the draw target with the background colour. 0. */
int ClearTargetScreen(void);
/* Draws the graphic with its top-left corner at (x, y); transFlag 1 leaves
 * its transparent pixels out. */
int PutGraph(int x, int y, int graph, int transFlag);
/* Draws a line from (x1, y1) to (x2, y2); a thickness above 1 draws a band. */
int PutLine(int x1, int y1, int x2, int y2, int colour, int thickness);
/* Draws text with the standard font; edgeColour is used by edged fonts. */
int PutString(int x, int y, const char* text, int colour, int edgeColour);
/* As PutString with a printf format and edge colour 0; the text is cut to
 * 1023 bytes. */
int PutFormattedString(int x, int y, int colour, const char* format, ...) KZLIB_PRINTF_FORMAT(4, 5);
/* The brightness of later drawing per channel, 0..255 (255 is full). 0. */
int SetBrightnessRGB(int r, int g, int b);
/* Makes target (-4, -2 or a graphic) the draw target. */
int SelectDrawTarget(int target);
/* Copies the draw screen's rectangle (x1, y1)-(x2, y2), end exclusive, into
 * the graphic. */
int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph, int flag);
/* Makes rect normal and moves its edges into clip. 0. */
int ClipRect(RECT* rect, const RECT* clip);

/* The standard font. */

/* Size in pixels; -1 is 16. 0. */
int SetStandardFontSize(int size);
/* Face name and character set; -1 picks the set of the code page. 0. */
int SetStandardFontName(const char* name, int charset);
/* Font type flags; -1 is 0. 0. */
int SetStandardFontType(int type);

/* Sound (WAV, compressed WAV, MP3, Ogg Vorbis). */

/* Deletes every sound; flag is not used. 0, or -1 without sound. */
int DeleteAllSounds(int flag);
/* Loads a sound file with bufferCount voices (at most 10 are used) that play
 * at the same time; shareHandle -1, or a sound whose data to share. A sound
 * handle, or -1. */
HandleValue LoadSoundFile(const char* file, int bufferCount, int shareHandle);
/* Plays the sound: playType 0 waits until it ends, 1 plays in the background,
 * 3 loops; fromStart 1 starts from the beginning. */
int PlaySoundHandle(int sound, int playType, int fromStart);
/* Stops the sound. */
int StopSoundHandle(int sound);
/* 1 while the sound plays, 0 when not, -1 for an invalid handle. */
int IsSoundHandlePlaying(int sound);

#ifdef __cplusplus
}
#endif

#endif /* KZLIB_H */
