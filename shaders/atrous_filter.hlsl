// Edge-avoiding a-trous filter: one step of a wavelet blur over a 5 x 5 B3-spline kernel whose
// taps lie stepwidth texels apart. Each tap is weighted down by how far its colour, normal
// and world position lie from the centre's, so the blur stops at edges of the scene.
// Colours are read as the screen shows them: not-a-number (the colour of rays that meet
// nothing) as black, and infinity as the largest half float. Either would otherwise make the
// weights and sums of every pixel within reach not-a-number too.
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

static const float largestHalf = 65504.0;

float3 shownColour(float3 c)
{
    return isnan(c) ? float3(0.0, 0.0, 0.0) : min(c, largestHalf);
}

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

// Every tap lies on a texel centre: taps read whole texels (Load), wrapping around the edges
// as the sampler's addressing would. A filtered sample there could mix in a neighbour at
// weight 0, and 0 times not-a-number is not-a-number.
int2 wrapped(int2 at, int2 size)
{
    return (at % size + size) % size;
}

[RootSignature(FilterRS)]
float4 PSMain(PSInput input) : SV_TARGET
{
    int2 size = int2(width, height);
    int2 pixel = int2(input.uv.xy * float2(width, height));
    float3 cval = shownColour(render_.Load(int3(pixel, 0)).xyz);
    float3 nval = normal_.Load(int3(pixel, 0)).xyz;
    float3 pval = world_.Load(int3(pixel, 0)).xyz;

    float3 sum = float3(0.0, 0.0, 0.0);
    float cum_w = 0.0;
    for (int i = 0; i < 25; i++)
    {
        int3 at = int3(wrapped(pixel + offset[i] * stepwidth, size), 0);

        float3 ctmp = shownColour(render_.Load(at).xyz);
        float3 t = cval - ctmp;
        float c_w = min(exp(-dot(t, t) / c_phi), 1.0);

        float3 ntmp = normal_.Load(at).xyz;
        t = nval - ntmp;
        float n_w = min(exp(-max(dot(t, t) / (stepwidth * stepwidth), 0.0) / n_phi), 1.0);

        float3 ptmp = world_.Load(at).xyz;
        t = pval - ptmp;
        float p_w = min(exp(-dot(t, t) / p_phi), 1.0);

        float weight = c_w * n_w * p_w;
        sum += ctmp * weight * kernel[i];
        cum_w += weight * kernel[i];
    }
    return float4(sum / cum_w, 1.0);
}
