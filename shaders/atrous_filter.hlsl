// Edge-avoiding a-trous filter: one step of a wavelet blur over a 5 x 5 B3-spline kernel whose
// taps lie stepwidth texels apart. Each tap is weighted down by how far its colour, normal
// and world position lie from the centre's, so the blur stops at edges of the scene.
// softgpu-program: atrous_filter

#define FilterRS "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0),DescriptorTable(SRV(t0)),DescriptorTable(SRV(t1)),DescriptorTable(SRV(t2)),StaticSampler(s0) "

cbuffer cb : register(b0)
{
    float width;
    float height;
    float c_phi;
    float n_phi;
    float p_phi;
    int stepwidth;
};

Texture2D<float4> render_ : register(t0);
Texture2D<float4> normal_ : register(t1);
Texture2D<float4> world_ : register(t2);
SamplerState samp_ : register(s0);

// (1, 4, 6, 4, 1) / 16 times itself, row after row.
static const float kernel[25] = {
    1.0 / 256.0,  4.0 / 256.0,  6.0 / 256.0,  4.0 / 256.0, 1.0 / 256.0,
    4.0 / 256.0, 16.0 / 256.0, 24.0 / 256.0, 16.0 / 256.0, 4.0 / 256.0,
    6.0 / 256.0, 24.0 / 256.0, 36.0 / 256.0, 24.0 / 256.0, 6.0 / 256.0,
    4.0 / 256.0, 16.0 / 256.0, 24.0 / 256.0, 16.0 / 256.0, 4.0 / 256.0,
    1.0 / 256.0,  4.0 / 256.0,  6.0 / 256.0,  4.0 / 256.0, 1.0 / 256.0
};

static const int2 offset[25] = {
    int2(-2, -2), int2(-1, -2), int2(0, -2), int2(1, -2), int2(2, -2),
    int2(-2, -1), int2(-1, -1), int2(0, -1), int2(1, -1), int2(2, -1),
    int2(-2, 0), int2(-1, 0), int2(0, 0), int2(1, 0), int2(2, 0),
    int2(-2, 1), int2(-1, 1), int2(0, 1), int2(1, 1), int2(2, 1),
    int2(-2, 2), int2(-1, 2), int2(0, 2), int2(1, 2), int2(2, 2)
};

struct PSInput
{
    float4 position : SV_POSITION;
    float4 uv : TEXCOORD;
};

[RootSignature(FilterRS)]
PSInput VSMain(float4 position : POSITION, float4 color : COLOR, float4 uv : TEXCOORD)
{
    PSInput result;
    result.position = float4(uv.x * 2.0 - 1.0, uv.y * 2.0 - 1.0, 0.0, 1.0);
    result.uv = float4(uv.x, 1.0 - uv.y, 0.0, 0.0);
    return result;
}

[RootSignature(FilterRS)]
float4 PSMain(PSInput input) : SV_TARGET
{
    float2 uv = input.uv.xy;
    float2 texel = float2(1.0 / width, 1.0 / height);
    float3 cval = render_.Sample(samp_, uv).xyz;
    float3 nval = normal_.Sample(samp_, uv).xyz;
    float3 pval = world_.Sample(samp_, uv).xyz;

    float3 sum = float3(0.0, 0.0, 0.0);
    float cum_w = 0.0;
    for (int i = 0; i < 25; i++)
    {
        float2 uv_i = uv + offset[i] * texel * stepwidth;

        float3 ctmp = render_.Sample(samp_, uv_i).xyz;
        float3 t = cval - ctmp;
        float c_w = min(exp(-dot(t, t) / c_phi), 1.0);

        float3 ntmp = normal_.Sample(samp_, uv_i).xyz;
        t = nval - ntmp;
        float n_w = min(exp(-max(dot(t, t) / (stepwidth * stepwidth), 0.0) / n_phi), 1.0);

        float3 ptmp = world_.Sample(samp_, uv_i).xyz;
        t = pval - ptmp;
        float p_w = min(exp(-dot(t, t) / p_phi), 1.0);

        float weight = c_w * n_w * p_w;
        sum += ctmp * weight * kernel[i];
        cum_w += weight * kernel[i];
    }
    return float4(sum / cum_w, 1.0);
}
