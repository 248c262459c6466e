// Loading bar: a white frame and a green fill whose right edge moves from 0.11 to 0.89 of
// the width as the progress fraction in `time` goes from 0 to 1.
// softgpu-program: loading_bar

#define LoadingBarRS "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)"

cbuffer TimeConstants : register(b0)
{
    float time;
};

struct PSInput
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD;
};

[RootSignature(LoadingBarRS)]
PSInput VSMain(float3 position : POSITION, float4 color : COLOR, float2 uv : TEXCOORD)
{
    PSInput result;
    result.position = float4(uv.x * 2.0 - 1.0, uv.y * 2.0 - 1.0, 0.0, 1.0);
    result.uv = uv;
    return result;
}

float4 drawRect(float2 uv, float2 b, float2 e, float4 c, float4 bg)
{
    if (b.x < uv.x && uv.x < e.x && b.y < uv.y && uv.y < e.y)
    {
        return c;
    }
    return bg;
}

[RootSignature(LoadingBarRS)]
float4 PSMain(PSInput input) : SV_TARGET
{
    float4 col = float4(0.0, 0.0, 0.0, 1.0);
    col = drawRect(input.uv, float2(0.1, 0.45), float2(0.9, 0.55), float4(1.0, 1.0, 1.0, 1.0), col);
    float a = min(time, 1.0);
    float ep = 0.11 * (1.0 - a) + 0.89 * a;
    col = drawRect(input.uv, float2(0.11, 0.46), float2(ep, 0.54), float4(0.0, 1.0, 0.0, 1.0), col);
    return col;
}
