// softgpu-program: raytracing
// The ray-tracing library: one primary ray per pixel; every shaded hit casts one probe per
// light point and SAMPLE_NUM rays into a cone around its normal, down to a fixed depth.
// Root signatures are built by the host: global (u0-u2 tables, t0 scene, b0 scene constants,
// t3 albedo table, s0 linear clamp sampler) and local (t1 indices, t2 vertices, b1 instance).

#define SAMPLE_NUM 4

struct Vertex
{
    float4 pos;
    float4 color;
    float4 texcoord;
};

struct SceneConstantBuffer
{
    float4 cameraPos;
    float4x4 invViewProj;
    float time;
    float4 lightPos[9];
};

// modelMatrix holds the transposed placement, so under the default column-major packing the
// row-vector product mul(v, modelMatrix) places a point in the world as the instance does.
struct InstanceConstantBuffer
{
    float4x4 modelMatrix;
    float emit;
    float kr;
    int materialID;
};

struct RayPayload
{
    float4 color;
    float3 rayOrig;
    float3 rayDir;
    float3 normal;
    float3 worldPos;
    uint depth;
    uint rayType;
    uint hit;
};

typedef BuiltInTriangleIntersectionAttributes qorAttributes;

RWTexture2D<float4> RenderTarget : register(u0);
RWTexture2D<float4> normalRenderTarget : register(u1);
RWTexture2D<float4> worldRenderTarget : register(u2);
RaytracingAccelerationStructure Scene : register(t0, space0);
ConstantBuffer<SceneConstantBuffer> sceneCB : register(b0);

ByteAddressBuffer Indices : register(t1, space0);
StructuredBuffer<Vertex> Vertices : register(t2, space0);
ConstantBuffer<InstanceConstantBuffer> instanceCB : register(b1);

Texture2D<float4> albedo[] : register(t3);
SamplerState LinearSampler : register(s0);

float rand(float2 texCoord, int Seed)
{
    texCoord += float2(sceneCB.time, sceneCB.time);
    float x = sin(dot(texCoord, float2(12.9898, 78.233)) + Seed) * 43758.5453;
    return x - floor(x);
}

float4 HitAttribute(float4 a0, float4 a1, float4 a2, qorAttributes attr)
{
    return a0 + attr.barycentrics.x * (a1 - a0) + attr.barycentrics.y * (a2 - a0);
}

RayPayload shootRay(RayPayload payload)
{
    RayDesc ray;
    ray.Origin = payload.rayOrig;
    ray.Direction = payload.rayDir;
    ray.TMin = 0.001;
    ray.TMax = 1000.0;
    TraceRay(Scene, RAY_FLAG_NONE, ~0, 0, 1, 0, ray, payload);
    return payload;
}

[shader("raygeneration")]
void qorRaygenShader()
{
    float2 xy = (float2)DispatchRaysIndex().xy / (float2)DispatchRaysDimensions().xy;
    xy = xy * 2.0 - 1.0;
    xy.y = -xy.y;
    float4 world = mul(float4(xy, 0, 1), sceneCB.invViewProj);
    world.xyz /= world.w;
    float3 origin = sceneCB.cameraPos.xyz;
    float3 direction = normalize(world.xyz - origin);

    RayPayload payload;
    payload.color = float4(0, 0, 0, 0);
    payload.rayOrig = origin;
    payload.rayDir = direction;
    payload.normal = float3(0, 0, 0);
    payload.worldPos = float3(0, 0, 0);
    payload.depth = 0;
    payload.rayType = 0;
    payload.hit = 0;
    payload = shootRay(payload);

    RenderTarget[DispatchRaysIndex().xy] = float4(payload.color.xyz / payload.color.w, 1);
    normalRenderTarget[DispatchRaysIndex().xy] = float4(abs(payload.normal), 1);
    worldRenderTarget[DispatchRaysIndex().xy] = float4(payload.worldPos, 1);
}

uint3 fetchIndices()
{
    uint offset = PrimitiveIndex() * 3 * 4;
    return Indices.Load3(offset);
}

// Steps 8 to 10 of both closest-hit programs: the light probes, the cone rays, the result.
void shadeHit(inout RayPayload payload, float3 norm, float4 vColor, float3 newPos,
              float4 emit, bool probeTowardsLight)
{
    payload.depth += 1;
    uint localDepth = payload.depth;
    float count = 0;
    float4 accum = float4(0, 0, 0, 0);
    float p = 1.0 / (2.0 * 3.14159264);

    for (int j = 0; j < 9; j++)
    {
        payload.rayType = 1;
        float3 light = sceneCB.lightPos[j].xyz;
        payload.rayDir = probeTowardsLight ? normalize(light - newPos) : normalize(newPos - light);
        payload.rayOrig = newPos + payload.rayDir * 0.001;
        payload = shootRay(payload);
        if (payload.hit == 0)
            continue;
        payload.rayType = 0;
        float cos_theta = dot(abs(payload.rayDir), abs(norm));
        accum += emit + (cos_theta * (1 - instanceCB.kr) * vColor / 3.14159264) * payload.color / p;
        count += 1;
    }

    for (int i = 0; i < SAMPLE_NUM; i++)
    {
        float theta = (rand(newPos.xy, i) * 2 - 1) * 3.14159263;
        float phi = rand(newPos.xy, 4 + i) * 3.14159263;
        float3 dir = normalize(float3(cos(theta) * cos(phi), cos(theta) * sin(phi), sin(theta)) * 0.3 + norm);
        float cos_theta = dot(abs(dir), abs(norm));
        payload.rayDir = dir;
        payload.rayOrig = newPos + dir * 0.001;
        payload.depth = localDepth;
        payload = shootRay(payload);
        accum += emit + (cos_theta * instanceCB.kr * vColor / (2 * 3.14159264)) * payload.color / p;
        count += 1;
    }

    payload.color = float4(accum.xyz, count);
    payload.normal = norm;
    payload.worldPos = newPos;
}

// Steps 5 and 6: a light probe reports whether it found a light; a light source shines.
bool finishedEarly(inout RayPayload payload, float4 vColor, float4 emit)
{
    if (payload.rayType == 1)
    {
        payload.hit = instanceCB.emit > 0 ? 1 : 0;
        payload.color = vColor;
        return true;
    }
    if (instanceCB.emit > 0)
    {
        payload.color = emit;
        return true;
    }
    return false;
}

[shader("closesthit")]
void qorClosestHitShader(inout RayPayload payload, in qorAttributes attr)
{
    if (payload.depth > 2)
        return;
    uint3 index = fetchIndices();
    Vertex v0 = Vertices[index.x];
    Vertex v1 = Vertices[index.y];
    Vertex v2 = Vertices[index.z];
    float3 faceNormal = cross(v1.pos.xyz - v0.pos.xyz, v2.pos.xyz - v0.pos.xyz);
    float3 norm = normalize(mul(float4(faceNormal, 0), instanceCB.modelMatrix).xyz);
    float4 vColor = HitAttribute(v0.color, v1.color, v2.color, attr);
    float3 newPos = mul(HitAttribute(v0.pos, v1.pos, v2.pos, attr), instanceCB.modelMatrix).xyz;
    float4 emit = vColor * instanceCB.emit;
    if (finishedEarly(payload, vColor, emit))
        return;
    shadeHit(payload, norm, vColor, newPos, emit, false);
}

[shader("closesthit")]
void qorClosestHitShaderWithTexture(inout RayPayload payload, in qorAttributes attr)
{
    if (payload.depth > 2)
        return;
    uint3 index = fetchIndices();
    Vertex v0 = Vertices[index.x];
    Vertex v1 = Vertices[index.y];
    Vertex v2 = Vertices[index.z];
    float4 vertexNormal = HitAttribute(v0.color, v1.color, v2.color, attr);
    // Only the placement's rotation and scale turn the normal; its stored w is kept.
    float3 turned = mul(float4(vertexNormal.xyz, 0), instanceCB.modelMatrix).xyz;
    float3 norm = normalize(float4(turned, vertexNormal.w)).xyz;
    float2 uv = HitAttribute(v0.texcoord, v1.texcoord, v2.texcoord, attr).xy;
    float4 vColor = float4(albedo[instanceCB.materialID].SampleLevel(LinearSampler, uv, 0).rgb, 1);
    float3 newPos = mul(HitAttribute(v0.pos, v1.pos, v2.pos, attr), instanceCB.modelMatrix).xyz;
    float4 emit = vColor * instanceCB.emit;
    if (finishedEarly(payload, vColor, emit))
        return;
    shadeHit(payload, norm, vColor, newPos, emit, true);
}

[shader("miss")]
void qorMissShader(inout RayPayload payload)
{
    payload.color = float4(0, 0, 0, 0);
}
