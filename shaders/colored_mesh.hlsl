// Coloured mesh: each vertex placed by the model-view-projection matrix, each pixel the
// vertex colour, opaque. The writer stores the transposed product, so with the default
// column-major packing mul(position, mvp) applies the product itself.
// softgpu-program: colored_mesh

#define ColoredMeshRS "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)"

cbuffer cb1 : register(b0)
{
    float4x4 mvp;
};

struct PSInput
{
    float4 position : SV_POSITION;
    float4 color : COLOR;
};

[RootSignature(ColoredMeshRS)]
PSInput VSMain(float4 position : POSITION, float4 color : COLOR)
{
    PSInput result;
    result.position = mul(float4(position.xyz, 1.0), mvp);
    result.color = color;
    return result;
}

[RootSignature(ColoredMeshRS)]
float4 PSMain(PSInput input) : SV_TARGET
{
    return float4(input.color.rgb, 1.0);
}
