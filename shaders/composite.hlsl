// Final composite: the ray-traced colour, upright, scaled by the show's fade: black until 4 s,
// in by 8 s, out between 101.5 s and 102.5 s. Alpha 1 replaces whatever lies underneath.
// softgpu-program: composite

#define CompositeRS "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0),DescriptorTable(SRV(t0)),StaticSampler(s0) "

cbuffer TimeConstants : register(b0)
{
    float time;
};

Texture2D<float4> render_ : register(t0);
SamplerState samp_ : register(s0);

struct PSInput
{
    float4 position : SV_POSITION;
    float4 uv : TEXCOORD;
};

// The quad's v runs up the screen and the image's rows run down: flip v.
[RootSignature(CompositeRS)]
PSInput VSMain(float4 position : POSITION, float4 color : COLOR, float4 uv : TEXCOORD)
{
    PSInput result;
    result.position = float4(uv.x * 2.0 - 1.0, uv.y * 2.0 - 1.0, 0.0, 1.0);
    result.uv = float4(uv.x, 1.0 - uv.y, 0.0, 0.0);
    return result;
}

[RootSignature(CompositeRS)]
float4 PSMain(PSInput input) : SV_TARGET
{
    float fadeOut = saturate(102.5 - time);
    float fadeIn = saturate(0.25 * time - 1.0);
    float fade = min(fadeOut, fadeIn);
    float4 c = render_.Sample(samp_, input.uv.xy);
    return float4(c.r * fade, c.g * fade, c.b * fade, 1.0);
}
