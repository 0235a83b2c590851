/*
 * Declares the library calls the game is built on. The game's loops keep running while
 * ProcessMessage gives 0, and each frame is drawn between ClearTargetScreen and PresentScreen. A
 * key counts as down when CheckKeyDown gives 1, or when its byte in the 256-byte GetAllKeyStates
 * buffer is 1.
 */
#pragma once
// The library's public functions as the game calls them (stand-in declarations
// until the public header is in the tree).
int StartLibrary();
int EndLibrary();
int ProcessMessage();
int WaitMilliseconds(int ms);
int GetMilliCount(int ignored);
// Callers treat the result as 0..n inclusive, and both BuildTileMap's wall odds and WanderMove's
// eight directions rest on that.
int GetRandomUpTo(int n);
int CheckKeyDown(int key);
int GetAllKeyStates(char* buffer);
int MakeScreenColor(int r, int g, int b);
int ReadScreenPixel(int x, int y);
int PresentScreen();
int DeleteAllGraphs(int logFlag);
int LoadGraphFile(const char* file, int notUse3D);
// The title menu and the wanderer set-up functions set every handle to -1 before this call.
int LoadDivGraphFile(const char* file, int count, int xCount, int yCount, int width, int height, int* handles,
                     int notUse3D);
int ClearTargetScreen();
int PutGraph(int x, int y, int graph, int transFlag);
int PutLine(int x1, int y1, int x2, int y2, int colour, int thickness);
int PutString(int x, int y, const char* text, int colour, int edgeColour);
int PutFormattedString(int x, int y, int colour, const char* format, ...);
int SetBrightnessRGB(int r, int g, int b);
int SelectDrawTarget(int target);
int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph, int flag);
int SetStandardFontSize(int size);
int SetStandardFontName(const char* name, int charset);
int SetStandardFontType(int type);
int DeleteAllSounds(int flag);
int LoadSoundFile(const char* file, int bufferCount, int shareHandle);
int PlaySoundHandle(int sound, int playType, int fromStart);
int StopSoundHandle(int sound);
int IsSoundHandlePlaying(int sound);
