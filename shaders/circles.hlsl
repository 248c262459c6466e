// Circles background: twelve coloured rings grow from points on a circle one after another,
// each restarting every two seconds; where rings overlap the smallest wins. Three metaballs
// drift over them in white.
// softgpu-program: circles

#define CirclesRS "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT),CBV(b0)"
#define N 12.0

cbuffer TimeConstants : register(b0)
{
    float time;
};

struct PSInput
{
    float4 position : SV_POSITION;
    float4 uv : TEXCOORD;
};

[RootSignature(CirclesRS)]
PSInput VSMain(float4 position : POSITION, float4 color : COLOR, float4 uv : TEXCOORD)
{
    PSInput result;
    result.position = float4(uv.x * 2.0 - 1.0, uv.y * 2.0 - 1.0, 0.0, 1.0);
    result.uv = uv;
    return result;
}

// c within radius r of p, bg elsewhere.
float3 cir(float2 uv, float2 p, float r, float3 c, float3 bg)
{
    if (distance(p, uv) < r)
    {
        return c;
    }
    return bg;
}

// The field of one ball: falls off with the distance from its centre.
float metaball(float2 p, float2 uv)
{
    return pow(0.3 / distance(p, uv), 1.0);
}

[RootSignature(CirclesRS)]
float4 PSMain(PSInput input) : SV_TARGET
{
    float2 uv = input.uv.xy;
    float3 col = float3(0.0, 0.0, 0.0);
    float z = 100.0;

    for (int k = 0; k < 12; k++)
    {
        float i = k;
        // Negative until the ring's turn comes: fmod keeps the dividend's sign.
        float t = fmod(0.5 * time - i / N, 1.0) * 2.0;
        float2 p = float2(0.87, 0.5) + 0.2 * float2(cos(2.0 * 3.14 * i / N), sin(2.0 * 3.14 * i / N));
        if (z > t && distance(p, uv) < t)
        {
            float3 c = float3(fmod(i, N) / N, fmod(N - i, N) / N, fmod(1.5 * N - i, N) / N);
            col = cir(uv, p, t, c * t, col);
            z = t;
        }
    }

    float2 p1 = float2(0.6 + 0.7 * sin(2.0 * time), 0.5 + 0.4 * cos(2.0 * time));
    float2 p2 = float2(1.3 - 0.7 * sin(1.2 * time), 0.2 - 0.6 * cos(1.2 * time));
    float2 p3 = float2(1.0, 0.5 + 0.1 * cos(2.0 * time));
    float s = 1.0 / (metaball(p1, uv) + metaball(p2, uv) + metaball(p3, uv));
    float pot4 = s * s;
    float val = min(1.0, 0.02 / (pot4 * pot4) + 0.2);
    if (pot4 < 0.3)
    {
        col = float3(val, val, val);
    }
    return float4(col, 1.0);
}
