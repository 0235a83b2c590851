#include "game/enemy_beam.h"

#include "api/kzlib.h"

namespace {

enum BeamMode { BeamDown = 0, BeamUp = 1, BeamRight = 2, BeamLeft = 3 };

}  // namespace

EnemyBeam& InitEnemyBeam(EnemyBeam& beam) {
    beam.boundW = ScreenWidth;
    beam.boundH = ScreenHeight;
    beam.speed = 5;
    beam.colour = MakeScreenColor(255, 0, 0);
    beam.endX = 320;
    beam.endY = beam.boundH;
    beam.stepCounter = 0;
    beam.stepsPerTurnCheck = 100;
    beam.coin = 0;
    beam.mode = BeamDown;
    return beam;
}

namespace {

// One step of the far end when the beam is in this mode (dx, dy: its way).
// At a screen edge it turns: from the top or bottom border up or down the
// side, from a side along the top or bottom.
void AdvanceInMode(EnemyBeam& b, int mode, int dx, int dy) {
    if (b.stepCounter >= b.stepsPerTurnCheck || b.mode != mode) return;
    b.endX += dx * b.speed;
    b.endY += dy * b.speed;
    b.stepCounter += 1;
    if (dx != 0) {
        if (dx > 0 ? b.endX >= b.boundW : b.endX <= 0) b.mode = b.endY > 0 ? BeamUp : BeamDown;
    } else if (dy > 0 ? b.endY >= b.boundH : b.endY <= 0) {
        b.mode = b.endX > 0 ? BeamLeft : BeamRight;
    }
}

}  // namespace

int MoveEnemyBeam(EnemyBeam& beam, int fromX, int fromY) {
    EnemyBeam& b = beam;
    const int L = b.stepsPerTurnCheck;
    // Each mode's step sees the mode the steps before it left, so a turn from
    // the horizontal into the vertical moves twice in one frame.
    AdvanceInMode(b, BeamRight, 1, 0);
    AdvanceInMode(b, BeamLeft, -1, 0);
    AdvanceInMode(b, BeamDown, 0, 1);
    AdvanceInMode(b, BeamUp, 0, -1);
    if (b.stepCounter >= L) {
        b.coin = GetRandomUpTo(1);
        if (b.coin == 0 && (b.mode == BeamDown || b.mode == BeamRight)) {
            b.mode += 1;
        } else if (b.coin == 1 && (b.mode == BeamUp || b.mode == BeamLeft)) {
            b.mode -= 1;
        }
        b.stepCounter = 0;
    }
    return PutLine(fromX, fromY, b.endX, b.endY, b.colour, 1);
}
