/*
 * Runs the title screen loop. Each frame draws the background and menu texts, reads the keys,
 * moves the cursor line between y 360 and 450, draws the animated cursor, and acts on SPACE or
 * ESC. The cursor's y value is the whole menu state. When SPACE is pressed on any line but the
 * high-score one, LevelOfLine turns that y into a level.
 */
#include "game/title_menu.h"

#include "api/kzlib.h"
#include "game/game_records.h"
#include "game/ranking_screen.h"

namespace {

constexpr int FirstLineY = 360;
constexpr int HighScoreLineY = 450;
constexpr int LineSpacing = 30;
constexpr int KeyRepeatMilliseconds = 200;

struct MenuText {
    int x, y;
    const char* text;
    int r, g, b;
};
const MenuText MenuTexts[] = {
    {110, 290, "～Menu～", 255, 255, 255},
    {150, 330, "~GameStart~", 255, 255, 255},
    {180, 360, "LevelⅢ(スコアアップ:速)", 0, 155, 255},
    {180, 390, "LevelⅡ(スコアアップ:中)", 255, 155, 155},
    {180, 420, "LevelⅠ(スコアアップ:遅)", 255, 55, 55},
    {180, 450, "HighScore        ☆EXIT:ESC☆", 255, 255, 255},
};

// 360 gives 3, 390 gives 8, and 420 falls through to 15; 450 never reaches here, because SPACE on
// the high-score line takes the other branch.
int LevelOfLine(int cursorY) {
    if (cursorY == 360) return 3;
    if (cursorY == 390) return 8;
    return 15;
}

}  // namespace

int TitleMenu(int* level) {
    SetStandardFontType(1);
    SetStandardFontName("ＭＳ 明朝", -1);
    SetStandardFontSize(20);
    // Only cells 3 to 5 are drawn below.
    int cells[6] = {-1, -1, -1, -1, -1, -1};
    LoadDivGraphFile("Data\\player.png", 6, 3, 2, 32, 32, cells, 0);
    const int background = LoadGraphFile("Data\\title.png", 0);
    PlaySoundHandle(GameSounds.titleMusic, 3, 1);

    int cursorY = FirstLineY;
    int lastKeyTime = 0;
    int c = 0;
    for (;;) {
        const int message = ProcessMessage();
        if (message != 0) return message;
        ClearTargetScreen();
        PutGraph(0, 0, background, 1);
        for (const MenuText& t : MenuTexts) PutString(t.x, t.y, t.text, MakeScreenColor(t.r, t.g, t.b), 0);
        char keys[256] = {};
        GetAllKeyStates(keys);

        // DOWN and UP each read the clock anew, so both in one frame move once.
        if (keys[KeyDown] == 1 && GetMilliCount(0) > lastKeyTime + KeyRepeatMilliseconds) {
            PlaySoundHandle(GameSounds.cursorSound, 1, 1);
            // Wraps from the high-score line back to the first level line: 450 goes to 360, while
            // 420 goes to 450.
            cursorY = cursorY == HighScoreLineY ? FirstLineY : cursorY + LineSpacing;
            lastKeyTime = GetMilliCount(0);
        }
        if (keys[KeyUp] == 1 && GetMilliCount(0) > lastKeyTime + KeyRepeatMilliseconds) {
            PlaySoundHandle(GameSounds.cursorSound, 1, 1);
            cursorY = cursorY == FirstLineY ? HighScoreLineY : cursorY - LineSpacing;
            lastKeyTime = GetMilliCount(0);
        }

        // The cursor is the player's right-facing walk: cells 3 4 5 4 3, then 3.
        int cell;
        // c counts frames: 0..17 gives cells 3, 4 and 5 for six frames each, 18..29 gives 4 and
        // then 3, and c = 30 shows 3 and restarts at 0.
        if (c < 18) {
            cell = 3 + c / 6;
            ++c;
        } else if (c < 30) {
            cell = 7 - c / 6;
            ++c;
        } else {
            cell = 3;
            c = 0;
        }
        PutGraph(145, cursorY - 10, cells[cell], 1);

        if (keys[KeySpace] == 1) {
            StopSoundHandle(GameSounds.titleMusic);
            if (cursorY != HighScoreLineY) {
                PlaySoundHandle(GameSounds.decideSound, 0, 1);
                *level = LevelOfLine(cursorY);
                return 0;
            }
            // The high-score line shows the ranking with no new rank, then restarts the title
            // music and keeps the menu running.
            PlaySoundHandle(GameSounds.decideSound, 0, 1);
            ShowHiScore(-1);
            PlaySoundHandle(GameSounds.titleMusic, 3, 1);
        }
        PresentScreen();
        if (CheckKeyDown(KeyEscape) == 1) return -1;
    }
}
