#import <Foundation/Foundation.h>
#import "DownloadManager.h"

NS_ASSUME_NONNULL_BEGIN

@interface DownloadManager () <NSURLSessionDelegate>
@property (nonatomic, strong) NSURLSession *session;
@property (nonatomic, copy, nullable) void (^completion)(NSData *_Nullable data, NSError *_Nullable error);
@property (atomic, assign) NSUInteger activeCount;
@end

@implementation DownloadManager

+ (instancetype)sharedManager {
    static DownloadManager *shared = nil;
    static dispatch_once_t onceToken;
    dispatch_once(&onceToken, ^{
        shared = [[self alloc] init];
    });
    return shared;
}

- (instancetype)init {
    if ((self = [super init])) {
        NSURLSessionConfiguration *config = [NSURLSessionConfiguration defaultSessionConfiguration];
        config.timeoutIntervalForRequest = 30.0;
        _session = [NSURLSession sessionWithConfiguration:config delegate:self delegateQueue:nil];
    }
    return self;
}

- (void)fetch:(NSURL *)url completion:(void (^)(NSData *_Nullable, NSError *_Nullable))completion {
    if (url == nil) {
        completion(nil, [NSError errorWithDomain:@"Download" code:-1 userInfo:@{NSLocalizedDescriptionKey: @"no url"}]);
        return;
    }
    self.activeCount += 1;
    NSLog(@"fetching %@ (%lu active)", url.absoluteString, (unsigned long)self.activeCount);
    [[self.session dataTaskWithURL:url completionHandler:^(NSData *data, NSURLResponse *response, NSError *error) {
        self.activeCount -= 1;
        completion(data, error);
    }] resume];
}

@end

NS_ASSUME_NONNULL_END
