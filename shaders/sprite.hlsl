// Textured sprite: the screen quad's own rectangle, moved by (s1, s2) in clip space, showing
// the bound texture tinted by the vertex colour, always opaque.
// softgpu-program: sprite

#define SpriteRS "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0),CBV(b1),DescriptorTable(SRV(t0)),StaticSampler(s0) "

cbuffer cb1 : register(b0)
{
    float s1;
};

cbuffer cb2 : register(b1)
{
    float s2;
};

Texture2D<float4> tex_ : register(t0);
SamplerState samp_ : register(s0);

struct PSInput
{
    float4 position : SV_POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD;
};

[RootSignature(SpriteRS)]
PSInput VSMain(float3 position : POSITION, float4 color : COLOR, float2 uv : TEXCOORD)
{
    PSInput result;
    result.position = float4(position, 1.0) + float4(s1, s2, 0.0, 0.0);
    result.color = color;
    result.uv = uv;
    return result;
}

[RootSignature(SpriteRS)]
float4 PSMain(PSInput input) : SV_TARGET
{
    return input.color * tex_.Sample(samp_, input.uv) + float4(0.0, 0.0, 0.0, 1.0);
}
