// Line-grid background: a magenta field crossed by seven horizontal and seven slanted lines.
// From 9 s the grid rises by a tenth of the height per second, up to 0.8 at 17 s, the slanted
// lines lean as they scroll, and a band of moving bars fills the space left below the grid.
// The line colour carries alpha 5: over a float target the blend overshoots it on purpose.
// softgpu-program: line_grid

#define LineGridRS "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)"

cbuffer TimeConstants : register(b0)
{
    float time;
};

struct PSInput
{
    float4 position : SV_POSITION;
    float4 uv : TEXCOORD;
};

[RootSignature(LineGridRS)]
PSInput VSMain(float4 position : POSITION, float4 color : COLOR, float4 uv : TEXCOORD)
{
    PSInput result;
    result.position = float4(uv.x * 2.0 - 1.0, uv.y * 2.0 - 1.0, 0.0, 1.0);
    result.uv = uv;
    return result;
}

// col on the line from be to en of half-width wid (measured across x for steep lines,
// across y for flat ones), bg elsewhere. A zero run or rise gives an infinite slope: no hit.
float4 drawLine(float2 coord, float2 be, float2 en, float wid, float4 col, float4 bg)
{
    float2 l = en - be;
    if (abs(l.x) < abs(l.y))
    {
        float a = l.x / l.y;
        float b = be.x - a * be.y;
        float x = coord.y * a + b;
        if (be.y < coord.y && coord.y < en.y && coord.x - wid < x && x < coord.x + wid)
        {
            return col;
        }
    }
    float a = l.y / l.x;
    float b = be.y - a * be.x;
    float y = coord.x * a + b;
    if (be.x < coord.x && coord.x < en.x && coord.y - wid < y && y < coord.y + wid)
    {
        return col;
    }
    return bg;
}

float4 drawQuad(float2 coord, float2 be, float2 en, float4 col, float4 bg)
{
    if (be.x < coord.x && coord.x < en.x && be.y < coord.y && coord.y < en.y)
    {
        return col;
    }
    return bg;
}

[RootSignature(LineGridRS)]
float4 PSMain(PSInput input) : SV_TARGET
{
    float2 uv = input.uv.xy;
    float4 col = float4(0.8, 0.0, 0.6, 1.0);
    float top = min(max(0.0, time - 9.0) * 0.1, 0.8);
    float bottom = 1.0 - top;
    float4 g = float4(0.6, 1.1, 0.0, 5.0);

    for (int i = 0; i < 7; i++)
    {
        float y = i / 7.0 - top;
        col = drawLine(uv, float2(0.0, y), float2(1.0, y), 0.005, g, col);
    }
    for (int k = 0; k < 7; k++)
    {
        float t = fmod(k + 2.0 * time, 7.0);
        float of = (t - 5.0) * top * 0.1;
        col = drawLine(uv, float2(t / 7.0 + of, 0.0), float2(t / 7.0, 1.0 - top), 0.005, g, col);
    }

    if (uv.y > bottom)
    {
        float b = uv.y - bottom;
        col = float4(1.0 - 0.1 * b, 0.0, 0.6 + 0.2 * b, 1.0);
        for (int m = 0; m < 6; m++)
        {
            float t = fmod(m + time * abs(sin((m + 0.1) * 190.0)), 7.0);
            float h = 0.1 * m;
            col = drawQuad(uv, float2(t / 6.0 - 0.2, bottom), float2(t / 6.0, 0.9 - h),
                           float4(0.0, 0.3, 0.7, 1.0), col);
            col = drawQuad(uv, float2(t / 6.0 - 0.1, bottom), float2(t / 6.0, 0.9 - h),
                           float4(0.7, 0.7, 0.0, 1.0), col);
            for (int j = 0; j < 8; j++)
            {
                float y0 = 0.9 - h - 0.06 - 0.08 * j;
                float y1 = 0.9 - h - 0.03 - 0.08 * j;
                col = drawQuad(uv, float2(t / 6.0 - 0.2 + 0.1 + 0.02, y0), float2(t / 6.0 - 0.05, y1),
                               float4(0.0, 0.3, 0.7, 1.0), col);
                col = drawQuad(uv, float2(t / 6.0 - 0.2 + 0.1 + 0.065, y0), float2(t / 6.0 - 0.01, y1),
                               float4(0.0, 0.3, 0.7, 1.0), col);
            }
        }
    }
    return col;
}
