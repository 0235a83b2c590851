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

int MoveEnemyBeam(EnemyBeam& beam, int fromX, int fromY) {
    EnemyBeam& b = beam;
    const int L = b.stepsPerTurnCheck;
    // Each mode's step sees the mode the steps before it left.
    if (b.stepCounter < L && b.mode == BeamRight) {
        b.endX += b.speed;
        b.stepCounter += 1;
        if (b.endX >= b.boundW) b.mode = b.endY > 0 ? BeamUp : BeamDown;
    }
    if (b.stepCounter < L && b.mode == BeamLeft) {
        b.endX -= b.speed;
        b.stepCounter += 1;
        if (b.endX <= 0) b.mode = b.endY > 0 ? BeamUp : BeamDown;
    }
    if (b.stepCounter < L && b.mode == BeamDown) {
        b.endY += b.speed;
        b.stepCounter += 1;
        if (b.endY >= b.boundH) b.mode = b.endX > 0 ? BeamLeft : BeamRight;
    }
    if (b.stepCounter < L && b.mode == BeamUp) {
        b.endY -= b.speed;
        b.stepCounter += 1;
        if (b.endY <= 0) b.mode = b.endX > 0 ? BeamLeft : BeamRight;
    }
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
