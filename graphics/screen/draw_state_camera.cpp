// The 4 x 4 matrices of the draw state and the default camera's helpers.
#include <cmath>

#include "core/bytes.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/screen_mode.h"

namespace {

// Row-major 4 x 4 identity; BuildIdentityMatrix copies it byte for byte into the caller's 16
// floats.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each component goes into a local before anything is written, so out may be the same array as a
// or b.
void Cross(float* out, const float* a, const float* b) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Direct3D receives the matrices only while this flag is set; the 2D hooks are called either way.
bool Direct3DReady() {
    return GraphSystemState.Direct3DUsable != 0;
}

}  // namespace

int BuildIdentityMatrix(float* m) {
    CopyBytes(m, kIdentity, sizeof(kIdentity));
    return 0;
}

// Both inputs are copied first, so dst may be a or b; UpdateCombinedMatrix relies on this when it
// multiplies t.Combined in place. Element [r][c] is row r of a times column c of b, so the
// transforms are for row vectors and apply left to right.
int MultiplyMatrix44(float* dst, const float* a, const float* b) {
    float ca[16], cb[16];
    CopyBytes(ca, a, sizeof(ca));
    CopyBytes(cb, b, sizeof(cb));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            dst[r * 4 + c] = ca[r * 4 + 0] * cb[0 * 4 + c] + ca[r * 4 + 1] * cb[1 * 4 + c] +
                             ca[r * 4 + 2] * cb[2 * 4 + c] + ca[r * 4 + 3] * cb[3 * 4 + c];
        }
    }
    return 0;
}

int NormalizeVec3(float* dst, const float* src) {
    // The length is computed before any write, so dst may be the same array as src, as in
    // BuildLookAtMatrix.
    const float len = std::sqrt(Dot(src, src));
    if (len == 0.0f) {
        // A zero vector has no direction; keep it as it is.
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        return 0;
    }
    dst[0] = src[0] / len;
    dst[1] = src[1] / len;
    dst[2] = src[2] / len;
    return 0;
}

// The forward axis z is at - eye, x is up × z and y is z × x. All three are normalised only after
// the cross products, so the lengths of up and z do not matter. If up is parallel to z, x is zero
// and stays zero. Example: eye (320,240,-415), at (320,240,-414), up (0,1,0) gives x (1,0,0), y
// (0,1,0), z (0,0,1), and a last row of (-320,-240,415,1).
int BuildLookAtMatrix(float* m, const float* eye, const float* at, const float* up) {
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    float x[3], y[3];
    Cross(x, up, z);
    Cross(y, z, x);
    NormalizeVec3(x, x);
    NormalizeVec3(y, y);
    NormalizeVec3(z, z);
    // The axes are stored as columns, with the translation in the last row, to match the
    // row-vector order of MultiplyMatrix44.
    const float out[16] = {x[0], y[0], z[0], 0, x[1],         y[1],         z[1],         0,
                           x[2], y[2], z[2], 0, -Dot(eye, x), -Dot(eye, y), -Dot(eye, z), 1};
    CopyBytes(m, out, sizeof(out));
    return 0;
}

// With aspect h/w, 640 x 480 gives 0.75, so m[0] = cot(fov/2) * 0.75 and m[5] = cot(fov/2). m[11]
// = 1 copies view z into w. m[10] and m[14] map z = nearZ to depth 0 and z = farZ to 1 after the
// divide by w.
int BuildPerspectiveMatrix(float* m, float fov, float nearZ, float farZ) {
    int32_t w = 640, h = 480;
    GetScreenSizeOrDefault(&w, &h);
    const float aspect = static_cast<float>(h) / static_cast<float>(w);
    const float s = std::sin(fov / 2.0f);
    const float c = std::cos(fov / 2.0f);
    // Returns -1 before writing anything, so m keeps its old contents when the near and far planes
    // nearly coincide or the field of view is near zero.
    if (std::fabs(farZ - nearZ) < 0.01f || std::fabs(s) < 0.01f) return -1;
    FillBytes(m, 0, sizeof(float) * 16);
    m[0] = (c / s) * aspect;
    m[5] = c / s;
    m[10] = farZ / (farZ - nearZ);
    m[11] = 1.0f;
    m[14] = -nearZ * farZ / (farZ - nearZ);
    return 0;
}

// The y scale is negative, so view y grows upward while screen y grows downward. Example: w 640, h
// 480, cx 320, cy 240 maps x = -1 to 0, x = 1 to 640, and y = 1 to row 0.
int BuildViewportMatrix(float* m, float cx, float cy, float w, float h) {
    FillBytes(m, 0, sizeof(float) * 16);
    m[0] = w * 0.5f;
    m[5] = -h * 0.5f;
    m[10] = 1.0f;
    m[15] = 1.0f;
    m[12] = cx;
    m[13] = cy;
    m[14] = 0.0f;
    return 0;
}

// Combined is World × View × Projection × Viewport, in that order, for row vectors. ViewRotation
// is the transpose of View's upper 3 x 3 block, with every other element zero, including element
// 15.
int UpdateCombinedMatrix() {
    TransformStateBlock& t = TransformState;
    MultiplyMatrix44(t.Combined, t.World, t.View);
    MultiplyMatrix44(t.Combined, t.Combined, t.Projection);
    MultiplyMatrix44(t.Combined, t.Combined, t.Viewport);
    FillBytes(t.ViewRotation, 0, sizeof(t.ViewRotation));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) t.ViewRotation[r * 4 + c] = t.View[c * 4 + r];
    }
    return 0;
}

// The order is store, then recompute Combined, then tell Direct3D if it is usable, then call the
// 2D hook, so both back ends see a Combined matrix that is already up to date.
int SetWorldMatrix(const float* m) {
    CopyBytes(TransformState.World, m, sizeof(TransformState.World));
    UpdateCombinedMatrix();
    if (Direct3DReady()) DrawStateD3D.SetWorldTransformCurrent(TransformState.World);
    OnWorldMatrixChanged2D(TransformState.World);
    return 0;
}

int SetViewMatrix(const float* m) {
    CopyBytes(TransformState.View, m, sizeof(TransformState.View));
    UpdateCombinedMatrix();
    if (Direct3DReady()) DrawStateD3D.SetViewTransformCurrent(TransformState.View);
    OnViewMatrixChanged2D(TransformState.View);
    return 0;
}

int SetProjectionMatrix(const float* m) {
    CopyBytes(TransformState.Projection, m, sizeof(TransformState.Projection));
    UpdateCombinedMatrix();
    if (Direct3DReady()) DrawStateD3D.SetProjectionTransformCurrent(TransformState.Projection);
    OnProjectionMatrixChanged2D(TransformState.Projection);
    return 0;
}

// Only Combined changes here; no back end is told about the viewport matrix.
int SetViewportMatrix(const float* m) {
    CopyBytes(TransformState.Viewport, m, sizeof(TransformState.Viewport));
    UpdateCombinedMatrix();
    return 0;
}
